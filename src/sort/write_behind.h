// Blocks of a new file filled on one thread and written on a helper, so
// that on two cores filling them (the sort's gathering of records from the
// mapping) and the kernel's copying them into the file go side by side.
// Where no helper can be had, or none is wanted, each block is written as it
// is handed over. The file's bytes are set to writing as they go (File::
// start_writing_out), so that its sync at the end waits only for the last;
// for a file too large for the machine's memory to hold beside what is
// still to be read, the memory of what is on disk is let go behind them
// (File::write_out_and_let_go): without it, writing ten gigabytes of sorted
// records took three times as long, the kernel reclaiming memory as it went.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "dbfile/file_io.h"
#include "sort/sort_memory.h"

class WriteBehind {
 public:
  // Blocks of block_bytes from the planner's memory; behind: a helper
  // writes them; let_go: the memory of what is written out is let go.
  WriteBehind(File& out, long block_bytes, const SortMemory& memory, bool behind,
              bool let_go = false);
  ~WriteBehind();  // what was handed over is written first
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // False where the blocks' memory could not be had.
  bool ready() const { return ready_; }
  // The block to fill next, once one is free; null once a write failed.
  char* next();
  // The block next() gave, filled with bytes: false once a write failed.
  bool put(long bytes);
  // Every block handed over written: false where any write failed.
  bool finish();

 private:
  static constexpr int BLOCKS = 4;
  bool write_block(int b);  // out of the lock; true where it went
  void write_all();         // the helper's loop

  File& out_;
  SortArray<char> blocks_[BLOCKS];
  long sizes_[BLOCKS] = {};
  bool ready_ = true;
  const bool let_go_;
  // The helper's, or this thread's without one: bytes written, set to
  // writing, and let go.
  long written_bytes_ = 0, written_out_ = 0, let_go_to_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  long filled_ = 0, written_ = 0;  // blocks handed over, blocks written
  bool failed_ = false, done_ = false;
  std::optional<std::jthread> helper_;  // last: started once the rest is there
};

// A record file as the sort reads and writes it: whole records by index,
// copied in and out of a mapping of the file where one can be had, read and
// written through the file otherwise. A failing disk shows up in a mapping
// as SIGBUS, which is caught for the access's whole life and turned into a
// failed read or write, on whichever thread made it. Where the file is
// mapped, reads may be made by several threads at once. Every failure names
// the file.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdint>

#include "dbfile/file_io.h"
#include "sort/function_ref.h"

class RecordAccess {
 public:
  // The first count records of length bytes of the open file; map: try the
  // mapping first.
  RecordAccess(File& file, int length, long count, bool map);
  ~RecordAccess();
  RecordAccess(const RecordAccess&) = delete;
  RecordAccess& operator=(const RecordAccess&) = delete;

  // Records first..first+n-1 into the buffer; ReadFailed when they could
  // not all be had.
  Status read(long first, long n, char* into);
  // Records who[0..n-1], one after another, into the buffer.
  Status gather(const uint32_t* who, long n, char* into);
  // Where the file is mapped: look(index, bytes) for records first..first+n-1
  // where they are in the mapping, nothing copied; ReadFailed where the disk
  // failed under it. look must hold nothing that needs its destructor run,
  // since a fault leaves it at once.
  Status look_at(long first, long n, FunctionRef<void(uint32_t, const unsigned char*)> look);
  // One record's bytes to its place; WriteFailed when they could not all go.
  Status write(long index, const char* bytes);

  File& file() { return file_; }
  int length() const { return length_; }
  long count() const { return count_; }
  bool mapped() const { return mapping_ != nullptr; }

  std::atomic<long> record_reads = 0;   // records read
  std::atomic<long> record_writes = 0;  // records written

 private:
  Status copy_mapped(void* to, const void* from, long size, Status::Code kind);
  static void on_bus(int sig, siginfo_t* info, void* context);

  File& file_;
  const int length_;
  const long count_;
  char* mapping_ = nullptr;
};

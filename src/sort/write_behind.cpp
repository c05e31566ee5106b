#include "sort/write_behind.h"

#include "machine/shared_work.h"

// Each stretch this long is set to writing once it is written; what is
// let go trails it by at least this much, so that the wait for it finds
// the disk done.
constexpr long WRITE_OUT_EVERY = 8L << 20;
constexpr long LET_GO_BEHIND = 64L << 20;

WriteBehind::WriteBehind(File& out, long block_bytes, const SortMemory& memory, bool behind,
                         bool let_go)
    : out_(out), let_go_(let_go) {
  for (int b = 0; b < (behind ? BLOCKS : 1); b++) {
    blocks_[b] = allocate_array<char>(memory.allocate_plan_memory, block_bytes);
    ready_ = ready_ && blocks_[b];
  }
  if (ready_ && behind) helper_ = start_helper([this] { write_all(); });
}

WriteBehind::~WriteBehind() { finish(); }

char* WriteBehind::next() {
  std::unique_lock lock(mutex_);
  if (!helper_) return failed_ ? nullptr : blocks_[0].get();
  changed_.wait(lock, [&] { return failed_ || filled_ - written_ < BLOCKS; });
  return failed_ ? nullptr : blocks_[filled_ % BLOCKS].get();
}

bool WriteBehind::put(long bytes) {
  std::unique_lock lock(mutex_);
  if (failed_) return false;
  const int b = static_cast<int>(filled_ % (helper_ ? BLOCKS : 1));
  sizes_[b] = bytes;
  filled_++;
  if (!helper_) {
    lock.unlock();
    const bool went = write_block(b);
    lock.lock();
    written_++;
    failed_ = failed_ || !went;
    return went;
  }
  changed_.notify_all();
  return true;
}

bool WriteBehind::finish() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
  if (helper_) helper_.reset();  // joined
  std::lock_guard lock(mutex_);
  return !failed_;
}

bool WriteBehind::write_block(int b) {
  if (!out_.write(blocks_[b].get(), sizes_[b]).is_ok()) return false;
  written_bytes_ += sizes_[b];
  if (written_bytes_ - written_out_ >= WRITE_OUT_EVERY) {
    // Only a hint: the sync decides what is on the disk.
    out_.start_writing_out(written_out_, written_bytes_ - written_out_).ignore();
    written_out_ = written_bytes_;
  }
  if (let_go_ && written_out_ - let_go_to_ >= 2 * LET_GO_BEHIND) {
    const long upto = written_out_ - LET_GO_BEHIND;
    // A hint too: what the file holds is the same either way.
    out_.write_out_and_let_go(let_go_to_, upto - let_go_to_).ignore();
    let_go_to_ = upto;
  }
  return true;
}

void WriteBehind::write_all() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return written_ < filled_ || done_ || failed_; });
    if (failed_ || written_ == filled_) return;  // done, or no use going on
    const int b = static_cast<int>(written_ % BLOCKS);
    lock.unlock();
    const bool went = write_block(b);
    lock.lock();
    written_++;
    failed_ = failed_ || !went;
    changed_.notify_all();
  }
}

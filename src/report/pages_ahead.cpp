#include "report/pages_ahead.h"

#include <utility>

// Blocks laid out and not yet taken: enough to keep the printer fed through
// a slow moment of the laying out, without holding much of the report.
static constexpr size_t AHEAD = 4;

PagesAhead::PagesAhead(ReportPages& pages) : pages_(pages), thread_([this] { lay_out_ahead(); }) {}

PagesAhead::~PagesAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PagesAhead::lay_out_ahead() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || ready_.size() < AHEAD; });
    if (stop_) return;
    ReportBlock block;
    if (!spare_.empty()) {
      block = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    try {
      pages_.lay_out(block);
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      changed_.notify_all();
      return;
    }
    lock.lock();
    const bool last = block.last;
    ready_.push_back(std::move(block));
    changed_.notify_all();
    if (last) return;
  }
}

void PagesAhead::next(ReportBlock& block) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !ready_.empty() || failure_; });
  if (ready_.empty()) std::rethrow_exception(failure_);
  spare_.push_back(std::move(block));
  block = std::move(ready_.front());
  ready_.pop_front();
  changed_.notify_all();
}

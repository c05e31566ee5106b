// The ranges of the parallel plan that wait to be partitioned, shared out
// among the planner's threads (sort_plan.cpp).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "sort/function_ref.h"
#include "sort/sort_memory.h"

using PlanRange = std::pair<long, long>;

// The ranges that wait, and how many threads are at work on one: the plan
// is done once none waits and none is at work. Its list of ranges comes
// from the planner's hook; a thread that could not have the memory it
// needed ends the plan (failed), which then wants memory.
class WaitingRanges {
 public:
  WaitingRanges(PlanRange whole, void* (*allocate)(size_t))
      : ranges_(PlanAllocator<PlanRange>(allocate)) {
    ranges_.push_back(whole);
  }

  // The next range to work on; none once the plan is done or stopped. The
  // thread that asks the stop check asks it (stopped) every millisecond it
  // waits, so that a stop is seen at once whoever is at work.
  std::optional<PlanRange> take(bool asks, FunctionRef<bool()> stopped) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (ranges_.empty() && busy_ > 0 && !stopped_) {
      if (!asks) {
        more_.wait(lock);
        continue;
      }
      more_.wait_for(lock, std::chrono::milliseconds(1));
      if (!stopped_ && stopped()) {
        stopped_ = true;
        more_.notify_all();
      }
    }
    if (ranges_.empty() || stopped_) return std::nullopt;
    const PlanRange range = ranges_.back();
    ranges_.pop_back();
    busy_++;
    return range;
  }
  // May throw std::bad_alloc, the list unchanged.
  void give(PlanRange range) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ranges_.push_back(range);
    }
    more_.notify_one();
  }
  void done() {
    bool last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last = --busy_ == 0 && ranges_.empty();
    }
    if (last) more_.notify_all();
  }
  // The plan ends: stopped, or (without_memory) for want of memory.
  void stop(bool without_memory = false) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
      without_memory_ = without_memory_ || without_memory;
    }
    more_.notify_all();
  }
  bool without_memory() {
    std::lock_guard<std::mutex> lock(mutex_);
    return without_memory_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable more_;
  PlanList<PlanRange> ranges_;
  int busy_ = 0;
  bool stopped_ = false;
  bool without_memory_ = false;
};

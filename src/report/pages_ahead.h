// A report laid out on a thread of its own, a few blocks ahead of the
// printer: the next block is ready when the printer has taken the last, so
// a long report takes about as long as its writes.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "report/report_pages.h"

class PagesAhead {
 public:
  // Starts laying out the pages; they are this object's until it is gone.
  explicit PagesAhead(ReportPages& pages);
  // Stops the laying out (the block begun is finished first) and waits for
  // the thread: the record file is free again.
  ~PagesAhead();
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;

  // The next block in place of what block held, waited for; throws what the
  // laying out threw.
  void next(ReportBlock& block);

 private:
  void lay_out_ahead();

  // The laying-out thread's alone from the start to the join (the record
  // file it reads among it).
  ReportPages& pages_;

  std::mutex mutex_;  // guards what follows, up to thread_
  std::condition_variable changed_;
  std::deque<ReportBlock> ready_;   // laid out, for the printing thread
  std::vector<ReportBlock> spare_;  // given back, to be laid out again
  bool stop_ = false;               // set by the printing thread
  std::exception_ptr failure_;      // set by the laying-out thread

  std::thread thread_;  // the printing thread's: started and joined by it
};

// The pivot-first quicksort itself, and the same run on the record file
// through a cache of two record slots: the order every sort must give, and
// the way to get it where the planner's memory cannot be had.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "sort/record_access.h"
#include "sort/sort_keys.h"
#include "sort/sort_memory.h"
#include "sort/stop_check.h"

// What quick_sort sees of the records: two operations on indices.
// stopped() ends the sort early.
class SortTarget {
 public:
  virtual ~SortTarget() = default;
  virtual int compare_records(long i, long j) = 0;
  // Exchanges records i and j; called only directly after compare_records
  // of the same two, in either order.
  virtual void exchange_records(long i, long j) = 0;
  virtual bool stopped() const { return false; }
};

// Puts records 0..count-1 in order with the pivot always first of its range,
// the part before a pivot sorted before the part after it. waiting holds
// count / 64 + 1 zeroed words of bookkeeping.
void quick_sort(long count, SortTarget& records, uint64_t* waiting);

// The quicksort on the file: a comparison loads its first record into slot 1
// and its second into slot 2, each read only when the slot does not hold it
// already, and an exchange writes the two slots back crosswise without
// reading. Records 0 and 1 are loaded before the first comparison.
class SlotSort : public SortTarget {
 public:
  // The slots are two buffers of a record each, the caller's. The list of
  // waiting parts comes from the memory's record-buffer hook.
  SlotSort(RecordAccess& records, const SortKeys& keys, char* slot1, char* slot2,
           const SortMemory& memory, StopCheck stop_check);

  // Ok, or the first failure (NoMemory, ReadFailed, WriteFailed, Stopped),
  // after which nothing more was done.
  Status sort();

  int compare_records(long i, long j) override;
  void exchange_records(long i, long j) override;
  bool stopped() const override { return !result_.is_ok(); }

  long comparisons() const { return comparisons_; }

 private:
  struct Slot {
    char* buffer;     // the record the slot holds
    long index = -1;  // none loaded yet
  };
  Status load(Slot& slot, long index);
  void fail(const Status& failure);

  RecordAccess& records_;
  const SortKeys keys_;
  const SortMemory memory_;
  const StopCheck stop_check_;
  Slot slot1_, slot2_;
  Status result_;
  long comparisons_ = 0;
};

// Writes p's bytes to q, then q's to p; a write that fails puts back what
// the pair held, so the file keeps exactly its records, and is what is
// said.
Status write_crosswise(RecordAccess& records, long p, long q, const char* from_p,
                       const char* from_q);

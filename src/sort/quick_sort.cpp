#include "sort/quick_sort.h"

#include <utility>

namespace {

// Every comparison and exchange may stop the sort; nothing is done after
// one that did.
long partition_range(SortTarget& records, long lo, long hi) {
  for (;;) {
    while (hi > lo && records.compare_records(hi, lo) >= 0 && !records.stopped()) hi--;
    if (records.stopped()) return lo;
    if (hi != lo) {
      records.exchange_records(hi, lo);
      if (records.stopped()) return lo;
      while (lo < hi && records.compare_records(lo, hi) <= 0 && !records.stopped()) lo++;
      if (records.stopped()) return lo;
      if (lo != hi) {
        records.exchange_records(lo, hi);
        if (records.stopped()) return lo;
      }
    }
    if (lo == hi) return lo;
  }
}

// The smallest waiting end at or above from; there always is one while any
// waits.
long take_waiting(uint64_t* waiting, long from) {
  size_t w = static_cast<size_t>(from) / 64;
  uint64_t bits = waiting[w] & (~uint64_t(0) << (from % 64));
  while (bits == 0) bits = waiting[++w];
  long end = static_cast<long>(w * 64) + __builtin_ctzll(bits);
  waiting[w] &= ~(uint64_t(1) << (end % 64));
  return end;
}

}  // namespace

// Sorting a range sorts the part before its pivot first, then the part
// after it, looping where it would recurse. The parts that wait lie above
// the range at work, end to end with one pivot between each, so a part
// starts two past the end of the one finished before it: a bit at each
// waiting end is all there is to keep, and no order of records makes the
// sort deeper than that.
void quick_sort(long count, SortTarget& records, uint64_t* waiting) {
  if (count < 2) return;
  long lo = 0, hi = count - 1, pending = 0;
  for (;;) {
    while (lo < hi) {
      long c = partition_range(records, lo, hi);
      if (records.stopped()) return;
      waiting[static_cast<size_t>(hi) / 64] |= uint64_t(1) << (hi % 64);
      pending++;
      hi = c - 1;
    }
    if (pending == 0) return;
    long end = take_waiting(waiting, hi + 1);
    pending--;
    lo = hi + 2;
    hi = end;
  }
}

SlotSort::SlotSort(RecordAccess& records, const SortKeys& keys, char* slot1, char* slot2,
                   const SortMemory& memory, StopCheck stop_check)
    : records_(records),
      keys_(keys),
      memory_(memory),
      stop_check_(std::move(stop_check)),
      slot1_{slot1},
      slot2_{slot2} {}

void SlotSort::fail(const Status& failure) {
  if (result_.is_ok()) result_ = failure;
}

Status SlotSort::sort() {
  const long count = records_.count();
  if (count < 2) return result_;
  SortArray<uint64_t> waiting =
      allocate_array<uint64_t>(memory_.allocate_record_buffer, count / 64 + 1);
  if (!waiting) return Status::no_memory("no memory for the sort's list of parts");
  // Records 0 and 1 stand in the slots before the first comparison.
  if (!load(slot1_, 0).is_ok() || !load(slot2_, 1).is_ok()) return result_;
  quick_sort(count, *this, waiting.get());
  return result_;
}

Status SlotSort::load(Slot& slot, long index) {
  if (slot.index == index) return {};
  slot.index = index;
  Status read = records_.read(index, 1, slot.buffer);
  if (!read.is_ok()) fail(read);
  return read;
}

int SlotSort::compare_records(long i, long j) {
  // A long scan without exchanges still lets the sort be stopped.
  if (++comparisons_ % STOP_PERIOD == 0 && stop_check_ && stop_check_()) fail(Status::stopped());
  if (!load(slot1_, i).is_ok() || !load(slot2_, j).is_ok()) return 0;
  return compare_keys(keys_, reinterpret_cast<const unsigned char*>(slot1_.buffer),
                      reinterpret_cast<const unsigned char*>(slot2_.buffer));
}

void SlotSort::exchange_records(long i, long j) {
  // The slots hold the pair the last comparison loaded: each record goes
  // to the other's place, and the slots then describe the file as it is.
  Slot& at_i = slot1_.index == i ? slot1_ : slot2_;
  Slot& at_j = &at_i == &slot1_ ? slot2_ : slot1_;
  if (Status written = write_crosswise(records_, i, j, at_i.buffer, at_j.buffer); !written.is_ok())
    fail(written);
  std::swap(at_i.index, at_j.index);
  // Both writes are in: the sort may stop here.
  if (stop_check_ && stop_check_()) fail(Status::stopped());
}

// The writes that put a pair back after a failure are the best that can be
// done; the first failure is the one said.
Status write_crosswise(RecordAccess& records, long p, long q, const char* from_p,
                       const char* from_q) {
  Status written = records.write(q, from_p);
  if (!written.is_ok()) {
    records.write(q, from_q).ignore();
    return written;
  }
  written = records.write(p, from_q);
  if (!written.is_ok()) {
    records.write(p, from_p).ignore();
    records.write(q, from_q).ignore();
  }
  return written;
}

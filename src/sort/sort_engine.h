// The in-place record sort. The order is the one the pivot-first quicksort
// gives (not stable: records with equal keys land where its exchanges put
// them). A planner works that order out on the records' key ranks and then
// moves every record once; where its memory cannot be had, the quicksort
// itself runs over a two-slot record cache on the file.
#pragma once

#include <signal.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbfile/file_io.h"
#include "sort/sort_plan.h"

struct SortKey {
  uint16_t offset;  // first byte within the record; END_OF_KEYS ends the table
  uint16_t length;  // bytes compared
  bool fold;        // 'a'..'z' taken as 'A'..'Z'
  bool ascending;
};
constexpr uint16_t END_OF_KEYS = 0xFFFF;
constexpr int SORT_KEY_COUNT = 10;
extern SortKey sort_keys[SORT_KEY_COUNT];

// > 0 when record a belongs after record b, < 0 before, 0 equal: the
// difference of the first differing bytes by sort_keys, sign reversed for
// descending keys.
int compare_keys(const unsigned char* a, const unsigned char* b);

// What quick_sort sees of the records: a count and two operations. stopped()
// ends the sort early, after a failure.
class SortTarget {
 public:
  virtual ~SortTarget() = default;
  virtual int compare_records(long i, long j) = 0;
  virtual void exchange_records(long i, long j) = 0;
  virtual bool stopped() const { return false; }
};

// Puts records 0..count-1 in order with the pivot always first of its range,
// the part before a pivot sorted before the part after it.
void quick_sort(long count, SortTarget& records);

enum class SortResult { Ok, ReadError, WriteError };

// What one sort cost, for tests and the benchmark.
struct SortStats {
  long comparisons = 0;    // the quicksort's own
  long record_reads = 0;   // slot loads, or records read by the planner
  long record_writes = 0;  // two an exchange
  bool planned = false;    // the planner ran, not the quicksort on the file
  bool beside = false;     // the records went into a new file beside the old
};

// The two record buffers come from here (calloc by default: zero-filled,
// nullptr when memory is short), so tests can refuse them.
extern void* (*allocate_record_buffer)(size_t size);

// One sort of an open record file of count records of length bytes (a stray
// tail after them stays where it is). Given the file's name, the planned
// order is written into a new file beside it, which then takes its place, so
// that a sort killed at any moment leaves the old file or the new one, both
// whole; where that cannot be done (a link, no room, a directory that cannot
// be written) the records are exchanged in place. When the file can be mapped, records
// are copied in and out of the mapping instead of read and written; a
// failing disk shows up there as SIGBUS, which the engine catches for its
// whole life and turns into a read or write error. Termination signals take
// effect only between exchanges.
class SortEngine : public SortTarget {
 public:
  SortEngine(File& file, int length, long count, std::string name = "");
  ~SortEngine() override;
  SortEngine(const SortEngine&) = delete;
  SortEngine& operator=(const SortEngine&) = delete;

  // False when the two record buffers could not be had; nothing may be
  // asked of the engine then.
  bool has_slots() const { return slot1_.buffer && slot2_.buffer; }

  // The whole sort by sort_keys: planned where its memory can be had, the
  // quicksort on the file otherwise. After an error the file holds exactly
  // its records.
  SortResult sort();
  // The quicksort itself through the two slots, records 0 and 1 loaded first.
  SortResult sort_literally();

  // The two record operations of the quicksort: compare loads record i into
  // slot 1 and j into slot 2; exchange swaps the two records that the
  // comparison just before loaded, and never reads.
  int compare_records(long i, long j) override;
  void exchange_records(long i, long j) override;
  bool stopped() const override { return result_ != SortResult::Ok; }

  const SortStats& stats() const { return stats_; }

 private:
  struct Slot {
    std::unique_ptr<char[], FreeMemory> buffer;  // the record the slot holds
    long index = -1;                             // none loaded yet
  };

  bool plan_and_move();
  bool write_beside(const uint32_t* who);
  bool copy_in_order(File& out, const uint32_t* who);
  void move_in_place(uint32_t* who);
  bool read_records(long first, long n, char* into);
  bool write_record_at(long index, const char* bytes);
  bool copy_mapped(void* to, const void* from, long size);
  bool load(Slot& slot, long index);
  bool swap_records(long p, long q);
  bool write_pair(long p, long q, const char* from_p, const char* from_q);
  void fail(SortResult result);
  long records_per_block() const;

  File& file_;
  const int length_;
  const long count_;
  const std::string name_;
  char* mapping_ = nullptr;
  Slot slot1_, slot2_;
  SortResult result_ = SortResult::Ok;
  SortStats stats_;

  sigjmp_buf escape_;
  volatile bool escape_set_ = false;
  static void on_bus(int sig, siginfo_t* info, void* context);
};

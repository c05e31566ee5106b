// Works out where the pivot-first quicksort would leave every record without
// running its comparisons: the records are ranked by the keys (equal keys,
// equal rank), and the quicksort's partitions are followed on the ranks, each
// scan answered by a search of a min/max tree over them instead of record by
// record. Partitions of ranges that do not overlap do not affect each other,
// so the order in which they are followed does not change the outcome.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "sort/function_ref.h"
#include "sort/sort_keys.h"
#include "sort/sort_memory.h"
#include "sort/stop_check.h"

// The planner's own memory a record, at most: the ranks, the arrangement and
// a min/max tree of up to twice the records' number of leaves. A plan is
// refused where the machine cannot give that much (SortMemory::available),
// and for more records than its 32-bit places can number.
constexpr long PLAN_BYTES_PER_RECORD = 40;
constexpr long PLAN_MOST_RECORDS = UINT32_MAX / 2;

// Shows records first..end-1 once, in file order: visit(index, record
// bytes); the read's failure when they cannot all be read. Where the plan
// has several threads, passes over ranges that do not overlap run at once.
using RecordVisitor = FunctionRef<void(uint32_t index, const unsigned char* record)>;
using RecordPass = FunctionRef<Status(long first, long end, RecordVisitor visit)>;

// Files of this many records and more are planned by several threads,
// where the machine has the cores; fewer records are not worth starting one.
constexpr long PARALLEL_FROM = 65536;
constexpr int MAX_SORT_THREADS = 16;

// Fewer cores than this, and a sort takes one thread. On two, two threads
// take a quarter off ten million random records and up to a fifth off a
// million of most shapes, and cost nothing measurable off the rest.
constexpr int MIN_THREADED_CORES = 2;

// The threads a large sort takes: one a core this process may run on, at
// most MAX_SORT_THREADS; one below MIN_THREADED_CORES.
int sort_threads();

// What the plan cost, for the tests that hold it to its bound: places
// scanned, tree nodes read, built and mended, and records moved.
struct PlanWork {
  long steps = 0;
  double ranking_seconds = 0;    // the keys read and ranked
  double following_seconds = 0;  // the quicksort's partitions followed on the ranks
};

struct PlanRequest {
  long count;         // records
  SortKeys keys;      // the order
  RecordPass pass;    // reads them
  SortMemory memory;  // the planner's memory comes from its plan hook
  StopCheck stop_check;
  PlanWork* work = nullptr;            // where given, the plan's work is added to it
  int threads = 1;                     // the planner's; only this one asks the stop check
  long parallel_from = PARALLEL_FROM;  // groups of this many records are sorted by all threads
};

// who[k] = the index of the record that the quicksort leaves at place k.
// The records are ranked first, the place of each one's key among the
// distinct keys: the records are read once for each 8 bytes of key that
// still tell apart records equal so far. Ok; NoMemory when the memory cannot
// be had (nothing written then, as never); the pass's failure; Stopped.
Result<SortArray<uint32_t>> plan_sort(const PlanRequest& request);

// Works out where the pivot-first quicksort would leave every record without
// running its comparisons: the records are ranked by sort_keys (equal keys,
// equal rank), and the quicksort's partitions are followed on the ranks, each
// scan answered by a search of a min/max tree over them instead of record by
// record. Partitions of ranges that do not overlap do not affect each other,
// so the order in which they are followed does not change the outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

// The planner's memory comes from here (malloc by default), so tests can
// refuse it; nullptr means none.
extern void* (*allocate_plan_memory)(size_t size);

// An array of the planner's memory.
struct FreeMemory {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using PlanArray = std::unique_ptr<T[], FreeMemory>;

// The planner's own memory a record, at most: the ranks, the arrangement and
// a min/max tree of up to twice the records' number of leaves.
constexpr long PLAN_BYTES_PER_RECORD = 40;
// Beyond this the quicksort runs on the file instead.
constexpr long PLAN_MEMORY_LIMIT = 2L << 30;

// Shows every record once, in file order: visit(index, record bytes). False
// when the records cannot all be read.
using RecordVisitor = std::function<void(uint32_t index, const unsigned char* record)>;
using RecordPass = std::function<bool(const RecordVisitor& visit)>;

enum class PlanResult { Ok, NoMemory, ReadError };

// who[k] = the index of the record that the quicksort leaves at place k.
// The records are ranked first, the place of each one's key among the
// distinct keys: the records are read once for each 8 bytes of key that
// still tell apart records equal so far.
PlanResult plan_sort(long count, const RecordPass& pass, PlanArray<uint32_t>& who);

// The in-place record sort: a two-slot record cache over the open record
// file, the two record operations built on it, and a quicksort that sees only
// a record count and those two operations.
#pragma once

#include <cstdint>

#include "dbfile/file_io.h"

struct SortKey {
  uint16_t offset;  // first byte within the record; END_OF_KEYS ends the table
  uint16_t length;  // bytes compared
  bool fold;        // 'a'..'z' taken as 'A'..'Z'
  bool ascending;
};
constexpr uint16_t END_OF_KEYS = 0xFFFF;
constexpr int SORT_KEY_COUNT = 10;
extern SortKey sort_keys[SORT_KEY_COUNT];

// What one sort cost, for tests and the benchmark.
struct SortStats {
  long comparisons = 0;
  long record_reads = 0;   // slot loads
  long record_writes = 0;  // two an exchange
};
extern SortStats sort_stats;

// Sets the engine on an open record file: the two slots take their buffers
// (record length bytes each, zero-filled, owned by the caller) and records 0
// and 1 are loaded into them. When the file can be mapped the slots look at
// the mapping and a record is copied only when an exchange moves it.
void begin_sort(File& file, int length, long count, char* slot1, char* slot2);
// Leaves the file as the sort left it and releases the mapping.
void end_sort();

// > 0 when record i belongs after record j, < 0 before, 0 equal: the
// difference of the first differing bytes, sign reversed for descending keys.
int compare_records(long i, long j);
// The comparison itself, on two records' bytes, by sort_keys.
int compare_keys(const unsigned char* a, const unsigned char* b);
// Exchanges the two records the comparison just before loaded. Never reads.
void exchange_records(long i, long j);

using CompareFn = int (*)(long, long);
using ExchangeFn = void (*)(long, long);
// Puts records 0..count-1 in order with the pivot always first of its range.
void quick_sort(long count, CompareFn compare, ExchangeFn exchange);

// True once a read or write failed; the sort then ends and writes nothing
// more, so the file holds exactly the records it held.
bool sort_failed();

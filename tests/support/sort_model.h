// The sort as its rule reads, recursion and all, on records in memory: the
// reference that the engine's comparisons, exchanges and result must match.
// Written from the rule, not from the engine.
#pragma once

#include <string>
#include <vector>

#include "sort/sort_keys.h"

struct SortModel {
  SortKeys keys;
  std::vector<std::string> records;
  long comparisons = 0, exchanges = 0;

  // Sorts records[lo..hi]: the first record of the range is the pivot.
  void sort_range(long lo, long hi);
  void sort();
  std::string bytes() const;

 private:
  int compare(long i, long j);
  void exchange(long i, long j);
};

// Cuts a file's bytes into records of the given length (a stray tail dropped).
SortModel model_of(const std::string& bytes, int length, const SortKeys& keys);

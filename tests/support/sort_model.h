// The sort as plainly written, recursion and all, on records in memory: the
// reference the engine's comparisons, exchanges and result must match.
#pragma once

#include <string>
#include <vector>

#include "sort/sort_engine.h"

struct SortModel {
  std::vector<std::string> records;
  long comparisons = 0, exchanges = 0;

  int compare(long i, long j);
  void exchange(long i, long j);
  long partition_range(long lo, long hi);
  void sort_range(long lo, long hi);
  void sort();
  std::string bytes() const;
};

// Cuts a file's bytes into records of the given length (a stray tail dropped).
SortModel model_of(const std::string& bytes, int length);

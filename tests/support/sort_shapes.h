// Record files shaped as users' files are, for the sort's tests and its
// benchmark: keys of 1 to 10 printable characters of random length padded
// with spaces, letters in both cases (so that many records have equal keys
// once a..z are folded), in the orders users' files come in.
#pragma once

#include <string>
#include <vector>

#include "sort/sort_keys.h"

// The key every shaped file is sorted on: its first 10 bytes, folded,
// ascending.
SortKeys shaped_key();

struct Shape {
  std::string name;  // "sorted +10", "reversed", ...
  std::string bytes;
};

// The shapes' names for files of count records: sorted with
// K records of random keys appended (K = 1, 10, 100, 1000, 10000, as count
// allows), reversed with K appended, sorted with K records moved to random
// places, random, a small alphabet (2, 3, 26 keys) in runs and shuffled, all
// equal, organ pipe, sawtooth, two keys alternating, one word in every mix
// of cases, keys that differ only in trailing spaces, and keys that differ
// only beyond their first 8 bytes.
std::vector<std::string> sort_shape_names(long count);

// The records of one shape, count of length bytes (at least 16), by name.
// Each record ends with its number, so that no two are the same bytes.
std::string sort_shape(const std::string& name, long count, int length, unsigned seed = 1);

// Every shape, for a test.
std::vector<Shape> sort_shapes(long count, int length, unsigned seed = 1);

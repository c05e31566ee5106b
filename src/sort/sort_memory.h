// Where the sort's memory comes from. Both are seams, so that tests can
// refuse them; a refusal is a null pointer, never an exception.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

struct SortMemory {
  // The quicksort's own memory, zero-filled: its two record slots and its
  // list of the parts that wait.
  void* (*allocate_record_buffer)(size_t size) = [](size_t size) { return std::calloc(1, size); };
  // The planner's: its tables of ranks and places, and the blocks it reads
  // and writes the records in.
  void* (*allocate_plan_memory)(size_t size) = std::malloc;
};

struct FreeMemory {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using SortArray = std::unique_ptr<T[], FreeMemory>;

// count elements (at least one) from the hook; null when refused.
template <class T>
SortArray<T> allocate_array(void* (*allocate)(size_t), long count) {
  return SortArray<T>(static_cast<T*>(allocate(sizeof(T) * (count > 0 ? count : 1))));
}

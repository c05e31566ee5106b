// Where the sort's memory comes from. Both are seams, so that tests can
// refuse them; a refusal is a null pointer, never an exception.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "machine/cores.h"

struct SortMemory {
  // The quicksort's own memory, zero-filled: its two record slots and its
  // list of the parts that wait.
  void* (*allocate_record_buffer)(size_t size) = [](size_t size) { return std::calloc(1, size); };
  // The planner's: its tables of ranks and places, and the blocks it reads
  // and writes the records in.
  void* (*allocate_plan_memory)(size_t size) = std::malloc;
  // What the machine can give now: a plan that needs more (less a margin
  // for everything else) is refused before any of it is asked for, rather
  // than left to swap. Where the machine does not say, the allocations
  // alone decide.
  Result<long> (*available)() = available_memory;
};

// The part of the available memory a plan may take.
inline long plan_may_take(long available) { return available - available / 16; }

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

// A std allocator on the planner's memory hook, so that the lists the
// planner grows come from the seam too. A refusal is std::bad_alloc, which
// the planner turns into NoMemory on whichever thread it comes.
template <class T>
struct PlanAllocator {
  using value_type = T;
  explicit PlanAllocator(void* (*hook)(size_t)) : allocate_hook(hook) {}
  template <class U>
  PlanAllocator(const PlanAllocator<U>& other)  // NOLINT(google-explicit-constructor)
      : allocate_hook(other.allocate_hook) {}
  T* allocate(size_t n) {
    void* p = allocate_hook(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  bool operator==(const PlanAllocator& other) const { return allocate_hook == other.allocate_hook; }
  void* (*allocate_hook)(size_t);
};
template <class T>
using PlanList = std::vector<T, PlanAllocator<T>>;

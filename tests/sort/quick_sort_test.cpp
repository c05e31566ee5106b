#include "sort/quick_sort.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {
struct Ints : SortTarget {
  std::vector<int> v;
  long comparisons = 0, exchanges = 0;
  int compare_records(long i, long j) override {
    comparisons++;
    return v[i] < v[j] ? -1 : v[i] > v[j];
  }
  void exchange_records(long i, long j) override {
    exchanges++;
    std::swap(v[i], v[j]);
  }
};

void sort_all(Ints& ints) {
  std::vector<uint64_t> waiting(ints.v.size() / 64 + 1);
  quick_sort(static_cast<long>(ints.v.size()), ints, waiting.data());
}

// Stops at its n-th comparison or exchange, as a failed read or write
// stops the sort on the file; then counts what is asked of it after.
struct Failing : Ints {
  long fail_at = 0, calls = 0, after = 0;
  bool failed = false;
  bool on_call() {
    if (failed) after++;
    if (++calls == fail_at) failed = true;
    return failed;
  }
  int compare_records(long i, long j) override {
    on_call();
    return Ints::compare_records(i, j);
  }
  void exchange_records(long i, long j) override {
    on_call();
    Ints::exchange_records(i, j);
  }
  bool stopped() const override { return failed; }
};
}  // namespace

// Nothing is compared or exchanged once a comparison or an exchange has
// stopped the sort, wherever in a partition it comes.
TEST(QuickSort, NothingAfterTheCallThatStopsIt) {
  std::mt19937 rng(11);
  for (int kind = 0; kind < 3; kind++) {
    Ints whole;
    for (int i = 0; i < 300; i++)
      whole.v.push_back(kind == 0 ? static_cast<int>(rng() % 50) : kind == 1 ? 300 - i : i % 7);
    Ints counted = whole;
    sort_all(counted);
    const long calls = counted.comparisons + counted.exchanges;
    for (long n = 1; n <= calls; n++) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", stopped at call " + std::to_string(n));
      Failing failing;
      failing.v = whole.v;
      failing.fail_at = n;
      sort_all(failing);
      ASSERT_TRUE(failing.failed);
      ASSERT_EQ(failing.after, 0);
    }
  }
}

// No order of records may run the quicksort out of stack: sorted, reversed,
// organ-pipe and all-equal files of 30,000 records (every one of them costs
// n(n-1)/2 comparisons or near it) on a thread whose stack a recursion on
// either part would overflow many times over.
static void* sort_ints(void* ints) {
  sort_all(*static_cast<Ints*>(ints));
  return nullptr;
}

TEST(SortDepth, AnyOrderOnASmallStack) {
  const long n = 30000;
  for (int kind = 0; kind < 4; kind++) {
    SCOPED_TRACE(kind);
    Ints ints;
    ints.v.resize(n);
    for (long i = 0; i < n; i++)
      ints.v[i] = kind == 0 ? i : kind == 1 ? n - i : kind == 2 ? std::min(i, n - i) : 5;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, sort_ints, &ints), 0);
    pthread_join(thread, nullptr);
    EXPECT_TRUE(std::is_sorted(ints.v.begin(), ints.v.end()));
    if (kind == 0 || kind == 3) {
      EXPECT_EQ(ints.comparisons, n * (n - 1) / 2);
    }
  }
}

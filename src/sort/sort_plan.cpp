#include "sort/sort_plan.h"

#include <algorithm>
#include <utility>

namespace {

struct Keyed {
  uint64_t key;
  uint32_t index;
};

// Bits over the places of the ranking order: set where a group of records
// equal so far begins.
class Starts {
 public:
  Starts(void* (*allocate)(size_t), long count)
      : words_(count / 64 + 2), bits_(allocate_array<uint64_t>(allocate, words_)) {
    if (bits_) std::fill(&bits_[0], &bits_[0] + words_, 0);
  }
  bool ready() const { return bits_ != nullptr; }
  void set(long k) { bits_[k / 64] |= uint64_t(1) << (k % 64); }
  bool test(long k) const { return bits_[k / 64] >> (k % 64) & 1; }
  // The next set bit at or after k; there is always one at the end.
  long next(long k) const {
    size_t w = static_cast<size_t>(k) / 64;
    uint64_t b = bits_[w] & (~uint64_t(0) << (k % 64));
    while (b == 0) b = bits_[++w];
    return static_cast<long>(w * 64) + __builtin_ctzll(b);
  }

 private:
  long words_;
  SortArray<uint64_t> bits_;
};

// A min/max tree over the ranks, leaves past the records padded so that no
// search finds them. A search looks only at nodes wholly inside its range,
// so the tree may go stale outside the range being worked on: ranges small
// enough to be scanned are worked without it, and no later search looks there.
class RankTree {
 public:
  bool build(void* (*allocate)(size_t), const uint32_t* rank, long count) {
    size_ = 1;
    while (size_ < count) size_ *= 2;
    nodes_ = allocate_array<Node>(allocate, 2 * size_);
    if (!nodes_) return false;
    for (long i = 0; i < size_; i++)
      nodes_[size_ + i] = i < count ? Node{rank[i], rank[i]} : Node{UINT32_MAX, 0};
    for (long x = size_ - 1; x >= 1; x--) combine(x);
    return true;
  }

  // The values at places a and b were exchanged. Above the node where their
  // paths meet nothing changes.
  void exchanged(long a, long b, const uint32_t* rank) {
    long x = a + size_, y = b + size_;
    nodes_[x] = {rank[a], rank[a]};
    nodes_[y] = {rank[b], rank[b]};
    for (x /= 2, y /= 2; x != y; x /= 2, y /= 2) {
      combine(x);
      combine(y);
    }
  }

  // The highest place in [lo, hi] whose rank is below p, or -1.
  long last_below(long lo, long hi, uint32_t p) const {
    long left[64], right[64];
    int nl = 0, nr = 0;
    cover(lo, hi, left, &nl, right, &nr);
    for (int i = 0; i < nr; i++)
      if (nodes_[right[i]].min < p) return descend_last_below(right[i], p);
    for (int i = nl - 1; i >= 0; i--)
      if (nodes_[left[i]].min < p) return descend_last_below(left[i], p);
    return -1;
  }

  // The lowest place in [lo, hi] whose rank is above p, or -1.
  long first_above(long lo, long hi, uint32_t p) const {
    long left[64], right[64];
    int nl = 0, nr = 0;
    cover(lo, hi, left, &nl, right, &nr);
    for (int i = 0; i < nl; i++)
      if (nodes_[left[i]].max > p) return descend_first_above(left[i], p);
    for (int i = nr - 1; i >= 0; i--)
      if (nodes_[right[i]].max > p) return descend_first_above(right[i], p);
    return -1;
  }

 private:
  struct Node {
    uint32_t min, max;
  };

  void combine(long x) {
    const Node &a = nodes_[2 * x], &b = nodes_[2 * x + 1];
    nodes_[x] = {std::min(a.min, b.min), std::max(a.max, b.max)};
  }

  // The nodes that exactly cover [lo, hi]: left[] from the left end inwards,
  // right[] from the right end inwards.
  void cover(long lo, long hi, long* left, int* nl, long* right, int* nr) const {
    for (long l = lo + size_, r = hi + size_ + 1; l < r; l /= 2, r /= 2) {
      if (l & 1) left[(*nl)++] = l++;
      if (r & 1) right[(*nr)++] = --r;
    }
  }

  long descend_last_below(long x, uint32_t p) const {
    while (x < size_) x = nodes_[2 * x + 1].min < p ? 2 * x + 1 : 2 * x;
    return x - size_;
  }

  long descend_first_above(long x, uint32_t p) const {
    while (x < size_) x = nodes_[2 * x].max > p ? 2 * x : 2 * x + 1;
    return x - size_;
  }

  long size_ = 0;
  SortArray<Node> nodes_;
};

// Ranges smaller than this are scanned place by place; in larger ones a scan
// looks at a few places itself before it asks the tree.
constexpr long SCANNED_RANGE = 256;
constexpr long SCAN_STEPS = 16;

// The quicksort's partitions and their exchanges on the ranks.
class Simulation {
 public:
  Simulation(uint32_t* rank, uint32_t* who, RankTree& tree) : rank_(rank), who_(who), tree_(tree) {}

  // False when the stop check stopped it.
  bool sort(long count, const StopCheck& stop_check) {
    // The larger part waits, so no more than log2(count) parts ever do.
    std::pair<long, long> waiting[64];
    int waiting_count = 0;
    waiting[waiting_count++] = {0, count - 1};
    long partitions = 0;
    while (waiting_count > 0) {
      auto [lo, hi] = waiting[--waiting_count];
      while (lo < hi) {
        // Planning writes nothing, so the sort may stop at any partition.
        if (++partitions % STOP_PERIOD == 0 && stop_check && stop_check()) return false;
        long c = partition_range(lo, hi, hi - lo + 1 >= SCANNED_RANGE);
        if (c - lo < hi - c) {
          waiting[waiting_count++] = {c + 1, hi};
          hi = c - 1;
        } else {
          waiting[waiting_count++] = {lo, c - 1};
          lo = c + 1;
        }
      }
    }
    return true;
  }

 private:
  // As the quicksort's partition: the pivot is the record at lo, the
  // downward scan passes over ranks not below the pivot's, the upward scan
  // over ranks not above it.
  long partition_range(long lo, long hi, bool with_tree) {
    const uint32_t p = rank_[lo];
    for (;;) {
      hi = scan_down(lo, hi, p, with_tree);
      if (hi != lo) {
        exchange(hi, lo, with_tree);
        lo = scan_up(lo, hi, p, with_tree);
        if (lo != hi) exchange(lo, hi, with_tree);
      }
      if (lo == hi) return lo;
    }
  }

  // The highest place in (lo, hi] whose rank is below p, or lo.
  long scan_down(long lo, long hi, uint32_t p, bool with_tree) const {
    long stop = with_tree ? std::max(lo, hi - SCAN_STEPS) : lo;
    while (hi > stop && rank_[hi] >= p) hi--;
    if (hi > stop || hi == lo) return hi;
    long found = tree_.last_below(lo + 1, hi, p);
    return found < 0 ? lo : found;
  }

  // The lowest place in [lo, hi) whose rank is above p, or hi.
  long scan_up(long lo, long hi, uint32_t p, bool with_tree) const {
    long stop = with_tree ? std::min(hi, lo + SCAN_STEPS) : hi;
    while (lo < stop && rank_[lo] <= p) lo++;
    if (lo < stop || lo == hi) return lo;
    long found = tree_.first_above(lo, hi - 1, p);
    return found < 0 ? hi : found;
  }

  void exchange(long a, long b, bool with_tree) {
    std::swap(rank_[a], rank_[b]);
    std::swap(who_[a], who_[b]);
    if (with_tree) tree_.exchanged(std::min(a, b), std::max(a, b), rank_);
  }

  uint32_t* rank_;
  uint32_t* who_;
  RankTree& tree_;
};

}  // namespace

// rank[i] for each record, by the keys.
static SortResult rank_records(const PlanRequest& r, SortArray<uint32_t>& rank) {
  const long count = r.count;
  rank = allocate_array<uint32_t>(r.memory.allocate_plan_memory, count);
  SortArray<Keyed> order = allocate_array<Keyed>(r.memory.allocate_plan_memory, count);
  Starts starts(r.memory.allocate_plan_memory, count);
  if (!rank || !order || !starts.ready()) return SortResult::NoMemory;
  // rank[i] holds record i's place in the order while the groups are split.
  for (long k = 0; k < count; k++) {
    order[k] = {0, static_cast<uint32_t>(k)};
    rank[k] = static_cast<uint32_t>(k);
  }
  starts.set(0);
  starts.set(count);
  const KeyString key(r.keys);
  bool undecided = count > 1;
  for (long c = 0; c < key.chunks() && undecided; c++) {
    auto take_chunk = [&](uint32_t i, const unsigned char* record) {
      order[rank[i]].key = key.chunk(c, record);
    };
    bool read = r.pass(take_chunk);
    if (!read) return SortResult::ReadError;
    undecided = false;
    for (long s = 0; s < count;) {
      long e = starts.next(s + 1);
      if (e - s > 1) {
        std::sort(&order[s], &order[e],
                  [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        long run = s;  // where the group of equal chunks at k began
        for (long k = s; k < e; k++) {
          rank[order[k].index] = static_cast<uint32_t>(k);
          if (k > s && order[k].key != order[k - 1].key) {
            starts.set(k);
            undecided = undecided || k - run > 1;
            run = k;
          }
        }
        undecided = undecided || e - run > 1;
      }
      s = e;
    }
  }
  uint32_t group = 0;
  for (long k = 0; k < count; k++) {
    if (k > 0 && starts.test(k)) group++;
    rank[order[k].index] = group;
  }
  return SortResult::Ok;
}

// who[] from the ranks, which it changes.
static SortResult plan_quick_sort(const PlanRequest& r, SortArray<uint32_t>& rank,
                                  SortArray<uint32_t>& who) {
  const long count = r.count;
  who = allocate_array<uint32_t>(r.memory.allocate_plan_memory, count);
  RankTree tree;
  if (!who ||
      (count >= SCANNED_RANGE && !tree.build(r.memory.allocate_plan_memory, rank.get(), count)))
    return SortResult::NoMemory;
  for (long k = 0; k < count; k++) who[k] = static_cast<uint32_t>(k);
  if (count >= 2 && !Simulation(rank.get(), who.get(), tree).sort(count, r.stop_check))
    return SortResult::Stopped;
  return SortResult::Ok;
}

SortResult plan_sort(const PlanRequest& request, SortArray<uint32_t>& who) {
  if (request.count > UINT32_MAX / 2 || request.count * PLAN_BYTES_PER_RECORD > PLAN_MEMORY_LIMIT)
    return SortResult::NoMemory;
  SortArray<uint32_t> rank;
  SortResult result = rank_records(request, rank);
  if (result != SortResult::Ok) return result;
  return plan_quick_sort(request, rank, who);
}

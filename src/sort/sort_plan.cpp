#include "sort/sort_plan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "machine/cores.h"
#include "machine/shared_work.h"
#include "sort/waiting_ranges.h"

namespace {

double seconds_between(std::chrono::steady_clock::time_point a,
                       std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The stop check as the planner's threads share it: the first thread alone
// asks it, and every thread sees what it said.
class SharedStop {
 public:
  explicit SharedStop(const StopCheck& check) : check_(check) {}
  // Asked by thread; true once the plan is to stop.
  bool asked(int thread) {
    if (thread == 0 && !stopped_ && check_ && check_()) stopped_ = true;
    return stopped_;
  }
  bool stopped() const { return stopped_; }

 private:
  const StopCheck& check_;
  std::atomic<bool> stopped_{false};
};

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
  struct Node {
    uint32_t min, max;
  };

  // The nodes a tree over count places takes.
  static long nodes_for(long count) {
    long size = 1;
    while (size < count) size *= 2;
    return 2 * size;
  }

  // Over rank[0..count-1], in nodes_for(count) nodes of the given memory.
  void build(Node* nodes, const uint32_t* rank, long count) {
    nodes_ = nodes;
    size_ = nodes_for(count) / 2;
    depth_ = 0;
    while ((1L << depth_) < size_) depth_++;
    for (long i = 0; i < size_; i++)
      nodes_[size_ + i] = i < count ? Node{rank[i], rank[i]} : Node{UINT32_MAX, 0};
    for (long x = size_ - 1; x >= 1; x--) combine(x);
  }

  // Levels above the leaves: what mending one place costs.
  int depth() const { return depth_; }

  // The value at place a, in [lo, hi], changed: the nodes wholly inside
  // the range over it mended. A node that comes out as it was leaves the
  // nodes above it as they were. Nodes reaching outside are left as they
  // are, stale, so that ranges that do not overlap are mended at once by
  // different threads without touching the same node.
  void changed(long a, long lo, long hi, const uint32_t* rank) {
    long x = a + size_;
    nodes_[x] = {rank[a], rank[a]};
    for (int h = 1; (x /= 2) >= 1; h++) {
      if ((x << h) - size_ < lo || ((x + 1) << h) - size_ - 1 > hi) break;
      const Node before = nodes_[x];
      combine(x);
      if (nodes_[x].min == before.min && nodes_[x].max == before.max) break;
    }
  }

  // Many values in [lo, hi] changed: every node wholly inside it made
  // anew, level by level.
  void refresh(long lo, long hi, const uint32_t* rank) {
    for (long a = lo; a <= hi; a++) nodes_[a + size_] = {rank[a], rank[a]};
    for (int h = 1; h <= depth_; h++) {
      const long first = (lo + size_ + (1L << h) - 1) >> h, last = ((hi + size_ + 1) >> h) - 1;
      if (first > last) break;
      for (long x = first; x <= last; x++) combine(x);
    }
    assert(whole_over(lo, hi));
  }

  // The same tree, counting its own work: for a thread of its own.
  RankTree view() const {
    RankTree copy = *this;
    copy.work_ = 0;
    return copy;
  }

  // Nodes read and written so far.
  long work() const { return work_; }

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

  // The lowest and the highest rank in [lo, hi].
  Node extent(long lo, long hi) const {
    long left[64], right[64];
    int nl = 0, nr = 0;
    cover(lo, hi, left, &nl, right, &nr);
    Node e{UINT32_MAX, 0};
    for (long x : std::span<const long>(left, nl))
      e = {std::min(e.min, nodes_[x].min), std::max(e.max, nodes_[x].max)};
    for (long x : std::span<const long>(right, nr))
      e = {std::min(e.min, nodes_[x].min), std::max(e.max, nodes_[x].max)};
    return e;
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
  // Every node wholly over [lo, hi] holds the least and the most of its
  // leaves: what the searches of the parts of the range rely on. For the
  // debug build's asserts, as SQLite checks its pager's state.
  bool whole_over(long lo, long hi) const {
    for (long first = lo + size_, last = hi + size_, span = 1; span <= size_;
         first /= 2, last /= 2, span *= 2)
      for (long x = first; x <= last; x++) {
        const long from = x * span - size_, to = from + span - 1;
        if (from < lo || to > hi) continue;
        uint32_t least = UINT32_MAX, most = 0;
        for (long a = from; a <= to; a++) {
          least = std::min(least, nodes_[a + size_].min);
          most = std::max(most, nodes_[a + size_].max);
        }
        if (nodes_[x].min != least || nodes_[x].max != most) return false;
      }
    return true;
  }

  void combine(long x) {
    work_++;
    const Node &a = nodes_[2 * x], &b = nodes_[2 * x + 1];
    nodes_[x] = {std::min(a.min, b.min), std::max(a.max, b.max)};
  }

  // The nodes that exactly cover [lo, hi]: left[] from the left end inwards,
  // right[] from the right end inwards.
  void cover(long lo, long hi, long* left, int* nl, long* right, int* nr) const {
    for (long l = lo + size_, r = hi + size_ + 1; l < r; l /= 2, r /= 2) {
      work_++;
      if (l & 1) left[(*nl)++] = l++;
      if (r & 1) right[(*nr)++] = --r;
    }
  }

  long descend_last_below(long x, uint32_t p) const {
    work_ += depth_;
    while (x < size_) x = nodes_[2 * x + 1].min < p ? 2 * x + 1 : 2 * x;
    return x - size_;
  }

  long descend_first_above(long x, uint32_t p) const {
    work_ += depth_;
    while (x < size_) x = nodes_[2 * x].max > p ? 2 * x : 2 * x + 1;
    return x - size_;
  }

  long size_ = 0;
  int depth_ = 0;
  Node* nodes_ = nullptr;
  mutable long work_ = 0;
};

// Ranges smaller than this are scanned place by place; in larger ones a scan
// that finds nothing in a block of places asks the tree.
constexpr long SCANNED_RANGE = 256;
// Smaller ranges are not looked at for keys that are all different.
constexpr long DISTINCT_FROM = 16;

// The quicksort's partitions and their exchanges on the ranks of one range
// of places, with a tree over them or, for ranges too small for one, none.
class Simulation {
 public:
  // Its list of places moved comes from the hook (a refusal throws
  // std::bad_alloc).
  Simulation(uint32_t* rank, uint32_t* who, RankTree* tree, void* (*allocate)(size_t))
      : rank_(rank), who_(who), tree_(tree), moved_(PlanAllocator<uint32_t>(allocate)) {}

  // Places scanned and records moved so far (the tree counts its own).
  long work() const { return work_; }

  // The places at the front of [lo, hi] whose partitions leave them where
  // they are: a pivot no rank after it is below partitions its range into
  // nothing and itself, with no exchange. Each rank up to the lowest of the
  // rest is such a pivot, so a run in order is passed in one sweep rather
  // than a partition a place. The first place left.
  long peel(long lo, long hi) {
    if (!tree_ || hi - lo + 1 < SCANNED_RANGE) return lo;
    const uint32_t lowest_after = tree_->extent(lo + 1, hi).min;
    const long from = lo;
    while (lo < hi && rank_[lo] <= lowest_after) lo++;
    work_ += lo - from + 1;
    return lo;
  }

  // A range holds the records the quicksort leaves at its places, and the
  // ranks there run without a gap (a group of equal keys takes one rank and
  // its places side by side). Where its highest rank is its lowest plus its
  // places less one, no two of its records have one key, and the quicksort
  // leaves them in the order of their ranks, whatever its exchanges: they
  // are put so at once, each moved along the cycles of that order, and the
  // range is done. False, nothing moved, for any other range. The extent
  // comes from the tree over a range that has one, so that asking costs
  // little where the answer is no. Random keys are mostly all different,
  // and then so is the whole file.
  bool place_distinct(long lo, long hi) {
    const long places = hi - lo + 1;
    if (places < DISTINCT_FROM) return false;
    RankTree::Node extent{UINT32_MAX, 0};
    if (tree_ && places >= SCANNED_RANGE) {
      extent = tree_->extent(lo, hi);
    } else {
      for (long k = lo; k <= hi; k++)
        extent = {std::min(extent.min, rank_[k]), std::max(extent.max, rank_[k])};
      work_ += places;
    }
    if (static_cast<long>(extent.max) - extent.min + 1 != places) return false;
    for (long k = lo; k <= hi; k++)
      for (long to = lo + (rank_[k] - extent.min); to != k; to = lo + (rank_[k] - extent.min)) {
        std::swap(rank_[k], rank_[to]);
        std::swap(who_[k], who_[to]);
        work_++;
      }
    work_ += places;
    return true;
  }

  // Partitions [lo, hi] as the quicksort does: the pivot's place.
  long partition(long lo, long hi) {
    return partition_range(lo, hi, tree_ && hi - lo + 1 >= SCANNED_RANGE);
  }

  // Whether the stop check is due: every STOP_PERIOD partitions, counted
  // over every range this simulation follows. Planning writes nothing, so
  // the sort may stop at any partition.
  bool time_to_ask() { return ++partitions_ % STOP_PERIOD == 0; }

  // Sorts [lo, hi] whole; false when stopped() said so, which is asked
  // whenever it is due.
  bool sort(long lo, long hi, FunctionRef<bool()> stopped) {
    // The larger part waits, so no more than log2(count) parts ever do.
    std::pair<long, long> waiting[64];
    int waiting_count = 0;
    waiting[waiting_count++] = {lo, hi};
    while (waiting_count > 0) {
      std::tie(lo, hi) = waiting[--waiting_count];
      // Each part is looked at once as it comes; a part with a tree at each
      // partition, since asking the tree costs less than a partition.
      if (place_distinct(lo, hi)) continue;
      while (lo < hi) {
        if (time_to_ask() && stopped()) return false;
        if (tree_ && hi - lo + 1 >= SCANNED_RANGE && place_distinct(lo, hi)) break;
        lo = peel(lo, hi);
        if (lo >= hi) break;
        long c = partition(lo, hi);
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
  // over ranks not above it. Each exchange moves the pivot, so the
  // partition is a chain of moves through a hole where the pivot is: the
  // hole starts at lo; the highest place above it with a rank below the
  // pivot's fills it and becomes the hole; then the lowest place below that
  // with a rank above the pivot's; and so on, each search between the last
  // two holes, until a search finds nothing and the pivot goes into the
  // hole. Ranks equal to the pivot's stay where they are. The places each
  // search may stop at are found a block at a time with no branch on the
  // ranks, which a scan of random ranks would mispredict at nearly every
  // stop; a block with none asks the tree for the next, where there is one.
  //
  // The tree is brought up to date once the partition is done, not at each
  // move: the searches only ever ask it about the places between the two
  // holes, which no move of the same partition has touched yet. It is
  // mended place by place, or made anew over the range where that costs
  // less, so that a partition's mending never costs more than its moves
  // times the tree's depth. Over the whole sort the moves are n log n at
  // most, whatever the file: each partition moves at most twice the places
  // of its smaller part, and a place is in the smaller part log n times.
  long partition_range(long lo, long hi, bool with_tree) {
    const long first = lo, last = hi;
    const uint32_t p = rank_[lo], pivot = who_[lo];
    moved_.clear();
    bool mend_each = with_tree;
    auto fill = [&](long hole, long from) {
      rank_[hole] = rank_[from];
      who_[hole] = who_[from];
      work_++;
      // Past what a remaking of the range costs, the places are not kept.
      if (mend_each) {
        moved_.push_back(static_cast<uint32_t>(hole));
        mend_each = static_cast<long>(moved_.size()) * (tree_->depth() + 1) <= last - first + 1;
      }
    };
    // The holes so far bound the searches: (below, above) is what is left.
    long below = lo, above = hi + 1;
    Found down, up;  // their places are written before they are read
    down.next = hi;
    up.next = lo + 1;
    long hole;
    for (;;) {
      const long d = find_down(down, below, above, p, with_tree);
      if (d < 0) {
        hole = below;
        break;
      }
      fill(below, d);
      above = d;
      const long u = find_up(up, below, above, p, with_tree);
      if (u < 0) {
        hole = above;
        break;
      }
      fill(above, u);
      below = u;
    }
    rank_[hole] = p;
    who_[hole] = pivot;
    if (mend_each) moved_.push_back(static_cast<uint32_t>(hole));
    // Only a part that is to be partitioned on this tree needs it whole;
    // the pivot's place is in neither part.
    const bool left_searched = hole - first >= SCANNED_RANGE,
               right_searched = last - hole >= SCANNED_RANGE;
    if (mend_each) {
      for (uint32_t m : moved_) {
        const long at = m;
        if (at < hole && left_searched) tree_->changed(at, first, hole - 1, rank_);
        if (at > hole && right_searched) tree_->changed(at, hole + 1, last, rank_);
      }
    } else if (with_tree) {
      tree_->refresh(first, last, rank_);
    }
    return hole;
  }

  // The places one search has found and not yet given, in the order it
  // gives them, and the next place it has not looked at. Its blocks start
  // small, since a partition of a file nearly in order uses one place of
  // each, and double while they find places, up to BLOCK.
  static constexpr int BLOCK = 64, FIRST_BLOCK = 8;
  struct Found {
    uint32_t at[BLOCK];
    int count = 0, given = 0;
    long next = 0;
    long span = FIRST_BLOCK;  // the places the next block looks at
  };

  // The highest place in (below, above) whose rank is below p, or -1. A place
  // found earlier is given while it is still inside; one at or below
  // `below` means none is left, since every place between it and `above` was
  // looked at.
  long find_down(Found& f, long below, long above, uint32_t p, bool with_tree) {
    if (f.given == f.count) {
      f.next = std::min(f.next, above - 1);
      f.count = f.given = 0;
      for (int blocks = 1; f.count == 0; blocks++) {
        if (f.next <= below) return -1;
        if (with_tree && blocks > 1) {
          const long found = tree_->last_below(below + 1, f.next, p);
          f.next = found < 0 ? below : found - 1;
          f.span = FIRST_BLOCK;
          return found;
        }
        const long end = std::max(below, f.next - f.span);
        for (long k = f.next; k > end; k--) {
          f.at[f.count] = static_cast<uint32_t>(k);
          f.count += rank_[k] < p;
        }
        work_ += f.next - end;
        f.next = end;
      }
      f.span = std::min<long>(2 * f.span, BLOCK);
    }
    const long at = f.at[f.given++];
    return at > below ? at : -1;
  }

  // The lowest place in (below, above) whose rank is above p, or -1; as
  // find_down, upwards.
  long find_up(Found& f, long below, long above, uint32_t p, bool with_tree) {
    if (f.given == f.count) {
      f.next = std::max(f.next, below + 1);
      f.count = f.given = 0;
      for (int blocks = 1; f.count == 0; blocks++) {
        if (f.next >= above) return -1;
        if (with_tree && blocks > 1) {
          const long found = tree_->first_above(f.next, above - 1, p);
          f.next = found < 0 ? above : found + 1;
          f.span = FIRST_BLOCK;
          return found;
        }
        const long end = std::min(above, f.next + f.span);
        for (long k = f.next; k < end; k++) {
          f.at[f.count] = static_cast<uint32_t>(k);
          f.count += rank_[k] > p;
        }
        work_ += end - f.next;
        f.next = end;
      }
      f.span = std::min<long>(2 * f.span, BLOCK);
    }
    const long at = f.at[f.given++];
    return at < above ? at : -1;
  }

  uint32_t* rank_;
  uint32_t* who_;
  RankTree* tree_;
  PlanList<uint32_t> moved_;  // the places the partition under way moved
  long work_ = 0;
  long partitions_ = 0;
};

}  // namespace

// Records a pass reads between two looks at the stop check.
constexpr long PASS_SLICE = 1L << 16;
// A group this large is sorted by the bytes of its keys, through as many
// entries of spare, rather than by comparing them: each pass a few
// milliseconds a million entries, where a comparison sort takes several
// times the whole.
constexpr long BY_BYTES_FROM = 1L << 12;

// [first, last) by key, a byte at a time from the lowest, through spare (as
// many entries); a byte that is one value in every entry is passed over.
// thread asks the stop check between the passes: stopped, the entries are
// in no order.
static Status sort_by_bytes(Keyed* first, Keyed* last, Keyed* spare, int thread, SharedStop& stop) {
  constexpr int BYTES = sizeof(uint64_t);
  const long n = last - first;
  const auto byte = [](uint64_t key, int b) { return static_cast<size_t>(key >> (8 * b) & 0xff); };
  std::vector<std::array<long, 256>> counts(BYTES);
  for (const Keyed* e = first; e < last; e++)
    for (int b = 0; b < BYTES; b++) counts[b][byte(e->key, b)]++;
  Keyed *from = first, *to = spare;
  for (int b = 0; b < BYTES; b++) {
    std::array<long, 256>& at = counts[b];
    if (at[byte(first->key, b)] == n) continue;
    if (stop.asked(thread)) return Status::stopped();
    long place = 0;
    for (long& k : at) place += std::exchange(k, place);
    for (const Keyed* e = from; e < from + n; e++) to[at[byte(e->key, b)]++] = *e;
    std::swap(from, to);
  }
  if (from != first) std::copy(from, last - first + from, first);
  return {};
}

static Status sort_in_pieces(Keyed* first, Keyed* last, Keyed* spare, int threads,
                             SharedStop& stop);

// Keyed entries by key; the order among equal keys is of no matter, since
// they take one rank. Files come mostly in order (either way), or in order
// with a few records added: a run in order at the front is kept (turned
// round where it descends), the rest sorted and merged into it. Entries
// with no such run, of a large group, are sorted by their bytes where there
// is spare (as many entries), in pieces merged after by several threads
// where there are, the stop check asked between the passes. Stopped where
// it said so.
static Status sort_by_key(Keyed* first, Keyed* last, Keyed* spare, int threads, long parallel_from,
                          SharedStop& stop) {
  const auto by_key = [](const Keyed& a, const Keyed& b) { return a.key < b.key; };
  Keyed* run = first + 1;
  while (run < last && run[-1].key >= run->key) run++;
  if (run - first >= (last - first) / 2) {
    std::reverse(first, run);
  } else {
    run = first + 1;
    while (run < last && run[-1].key <= run->key) run++;
  }
  if (run - first < (last - first) / 2) {
    const long size = last - first;
    if (spare && threads > 1 && size >= parallel_from)
      return sort_in_pieces(first, last, spare, threads, stop);
    if (spare && size >= BY_BYTES_FROM) return sort_by_bytes(first, last, spare, 0, stop);
    std::sort(first, last, by_key);
    return {};
  }
  std::sort(run, last, by_key);
  std::inplace_merge(first, run, last, by_key);
  return {};
}

// [first, last) by key, in a piece a thread: each sorted on its own
// (through its part of spare), then the pieces merged two by two into spare
// and back, the merges shared out among the threads. The first thread asks
// the stop check between its passes and its merges; a stop leaves the
// entries in no order.
static Status sort_in_pieces(Keyed* first, Keyed* last, Keyed* spare, int threads,
                             SharedStop& stop) {
  const long count = last - first;
  const int pieces = threads;
  std::vector<long> bounds;
  for (int t = 0; t <= pieces; t++) bounds.push_back(count * t / pieces);
  const auto by_key = [](const Keyed& a, const Keyed& b) { return a.key < b.key; };
  share_tasks(threads, pieces, [&](int thread, long p) {
    Keyed *from = first + bounds[p], *to = first + bounds[p + 1];
    if (to - from >= BY_BYTES_FROM)
      sort_by_bytes(from, to, spare + bounds[p], thread, stop).ignore();  // a stop is seen below
    else if (!stop.asked(thread))
      std::sort(from, to, by_key);
  });
  Keyed *from = first, *to = spare;
  while (bounds.size() > 2 && !stop.stopped()) {
    const long parts = static_cast<long>(bounds.size()) - 1;
    share_tasks(threads, (parts + 1) / 2, [&](int thread, long m) {
      if (stop.asked(thread)) return;
      const long lo = bounds[2 * m], mid = bounds[std::min(2 * m + 1, parts)],
                 hi = bounds[std::min(2 * m + 2, parts)];
      std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, by_key);
    });
    std::vector<long> merged;
    for (size_t b = 0; b < bounds.size(); b += 2) merged.push_back(bounds[b]);
    if (merged.back() != count) merged.push_back(count);
    bounds = std::move(merged);
    std::swap(from, to);
  }
  if (stop.stopped()) return Status::stopped();
  if (from != first) std::copy(from, from + count, first);
  return {};
}

// The pass over every record, in as many ranges as there are threads, all
// at once, each a slice at a time with the stop check asked between: the
// first failure, or Stopped.
static Status pass_on_threads(const PlanRequest& r, int threads, RecordVisitor visit,
                              SharedStop& stop) {
  std::vector<Status> failures(static_cast<size_t>(threads));
  share_tasks(threads, threads, [&](int thread, long piece) {
    const long end = r.count * (piece + 1) / threads;
    for (long at = r.count * piece / threads; at < end && failures[piece].is_ok();
         at += PASS_SLICE) {
      if (stop.asked(thread)) return;
      failures[piece] = r.pass(at, std::min(end, at + PASS_SLICE), visit);
    }
  });
  for (const Status& failure : failures)
    if (!failure.is_ok()) return failure;
  return stop.stopped() ? Status::stopped() : Status();
}

// rank[i] for each record, by the keys. Where the plan has several threads,
// the chunks are taken by all of them and a large group sorted by all. The
// stop check is asked between the slices of each pass, between the large
// groups, and between the pieces of a large group's sort.
static Result<SortArray<uint32_t>> rank_records(const PlanRequest& r) {
  const long count = r.count;
  SortArray<uint32_t> rank = allocate_array<uint32_t>(r.memory.allocate_plan_memory, count);
  SortArray<Keyed> order = allocate_array<Keyed>(r.memory.allocate_plan_memory, count);
  Starts starts(r.memory.allocate_plan_memory, count);
  if (!rank || !order || !starts.ready()) return Status::no_memory("no memory for the ranks");
  // The second array of the sorts by bytes and of the merges; without it
  // (few records), every group is sorted by comparing, on one thread.
  SortArray<Keyed> spare;
  if (count >= std::min(BY_BYTES_FROM, r.threads > 1 ? r.parallel_from : BY_BYTES_FROM))
    spare = allocate_array<Keyed>(r.memory.allocate_plan_memory, count);
  SharedStop stop(r.stop_check);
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
    if (Status read = pass_on_threads(r, r.threads, take_chunk, stop); !read.is_ok()) return read;
    undecided = false;
    for (long s = 0, since_asked = 0; s < count;) {
      long e = starts.next(s + 1);
      if (e - s > 1) {
        since_asked += e - s;
        if (since_asked >= PASS_SLICE) {
          since_asked = 0;
          if (stop.asked(0)) return Status::stopped();
        }
        if (Status sorted = sort_by_key(&order[s], &order[e], spare ? &spare[s] : nullptr,
                                        r.threads, r.parallel_from, stop);
            !sorted.is_ok())
          return sorted;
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
  return rank;
}

// Whether who holds every record once, as a plan must: for the debug
// build's asserts.
[[maybe_unused]] static bool is_arrangement(const uint32_t* who, long count) {
  std::vector<bool> seen(static_cast<size_t>(count), false);
  for (long k = 0; k < count; k++) {
    if (who[k] >= static_cast<uint64_t>(count) || seen[who[k]]) return false;
    seen[who[k]] = true;
  }
  return true;
}

// The parallel plan: ranges waiting to be partitioned are shared out among
// the threads, all on the one tree (each range's partition mends only nodes
// inside the range). A thread goes on with the larger part of each
// partition itself and leaves the smaller to whoever is free, where it is
// worth one; a part of no more than this share of the records is finished
// where it is.
constexpr long SHARES_A_THREAD = 16;

using Range = PlanRange;

// A range followed: each partition's smaller part left to whoever is free
// where it is large, the larger followed here, and a part no larger than
// limit finished. False when stopped; std::bad_alloc where the memory of
// a list could not be had.
static bool follow(WaitingRanges& waiting, Simulation& simulation, Range range, long limit,
                   FunctionRef<bool()> stopped) {
  auto [lo, hi] = range;
  while (lo < hi) {
    if (hi - lo + 1 <= limit) return simulation.sort(lo, hi, stopped);
    if (simulation.time_to_ask() && stopped()) return false;
    if (simulation.place_distinct(lo, hi)) return true;
    lo = simulation.peel(lo, hi);
    if (lo >= hi) break;
    const long c = simulation.partition(lo, hi);
    Range smaller{lo, c - 1}, larger{c + 1, hi};
    if (c - lo > hi - c) std::swap(smaller, larger);
    // Most parts of a file nearly in order are empty: nothing to start.
    const long size = smaller.second - smaller.first + 1;
    if (size > limit)
      waiting.give(smaller);
    else if (size >= 2 && !simulation.sort(smaller.first, smaller.second, stopped))
      return false;
    std::tie(lo, hi) = larger;
  }
  return true;
}

// One thread's part of the plan: ranges taken and followed until none is
// left or the plan stops. A want of memory on any thread, this one or a
// helper, ends the plan for all of them and is told to the first.
static void follow_ranges(WaitingRanges& waiting, Simulation& simulation, long limit, bool asks,
                          FunctionRef<bool()> stopped) {
  while (std::optional<Range> range = waiting.take(asks, stopped)) {
    try {
      if (!follow(waiting, simulation, *range, limit, stopped)) waiting.stop();
    } catch (const std::bad_alloc&) {
      waiting.stop(true);
    }
    waiting.done();
  }
}

// The plan's threads, this one among them: it alone asks the stop check.
// Stopped, or NoMemory where any thread wanted memory it could not have.
static Status simulate_on_threads(const PlanRequest& r, uint32_t* rank, uint32_t* who,
                                  const RankTree& tree) {
  const int threads = r.threads;
  const long limit = std::max(1L, r.count / (threads * SHARES_A_THREAD));
  std::vector<RankTree> views;
  std::vector<Simulation> simulations;
  views.reserve(threads);
  simulations.reserve(threads);
  for (int t = 0; t < threads; t++) views.push_back(tree.view());
  for (int t = 0; t < threads; t++)
    simulations.emplace_back(rank, who, &views[t], r.memory.allocate_plan_memory);
  SharedStop stop(r.stop_check);
  WaitingRanges waiting({0, r.count - 1}, r.memory.allocate_plan_memory);
  share_tasks(threads, threads, [&](int thread, long) {
    follow_ranges(waiting, simulations[thread], limit, thread == 0,
                  [&] { return stop.asked(thread); });
  });
  if (r.work)
    for (int t = 0; t < threads; t++) r.work->steps += simulations[t].work() + views[t].work();
  if (waiting.without_memory()) return Status::no_memory("no memory for the planner's lists");
  return stop.stopped() ? Status::stopped() : Status();
}

// who[] from the ranks, which it changes.
static Result<SortArray<uint32_t>> plan_quick_sort(const PlanRequest& r,
                                                   SortArray<uint32_t>& rank) {
  const long count = r.count;
  SortArray<uint32_t> who = allocate_array<uint32_t>(r.memory.allocate_plan_memory, count);
  if (!who) return Status::no_memory("no memory for the arrangement");
  for (long k = 0; k < count; k++) who[k] = static_cast<uint32_t>(k);
  if (count < 2) return who;
  SortArray<RankTree::Node> nodes;
  RankTree tree;
  if (count >= SCANNED_RANGE) {
    nodes =
        allocate_array<RankTree::Node>(r.memory.allocate_plan_memory, RankTree::nodes_for(count));
    if (!nodes) return Status::no_memory("no memory for the rank tree");
    tree.build(nodes.get(), rank.get(), count);
  }
  if (r.threads > 1 && nodes) {
    if (Status followed = simulate_on_threads(r, rank.get(), who.get(), tree); !followed.is_ok())
      return followed;
  } else {
    Simulation whole(rank.get(), who.get(), nodes ? &tree : nullptr, r.memory.allocate_plan_memory);
    const auto asked = [&] { return r.stop_check && r.stop_check(); };
    const bool sorted = whole.sort(0, count - 1, asked);
    if (r.work) r.work->steps += whole.work() + tree.work();
    if (!sorted) return Status::stopped();
  }
  assert(is_arrangement(who.get(), count));
  return who;
}

int sort_threads() {
  const int cores = usable_cores();
  return cores < MIN_THREADED_CORES ? 1 : std::min(cores, MAX_SORT_THREADS);
}

Result<SortArray<uint32_t>> plan_sort(const PlanRequest& request) {
  if (request.count > PLAN_MOST_RECORDS)
    return Status::no_memory("more records than a plan can number");
  if (const Result<long> there = request.memory.available();
      there.is_ok() && request.count * PLAN_BYTES_PER_RECORD > plan_may_take(*there))
    return Status::no_memory("more memory than the machine has available");
  // The lists that grow as the plan goes (the places a partition moved,
  // the ranges that wait, the threads' own) throw where their memory is
  // refused; the helpers' wants end the plan and come here as NoMemory.
  try {
    const auto began = std::chrono::steady_clock::now();
    Result<SortArray<uint32_t>> rank = rank_records(request);
    const auto ranked = std::chrono::steady_clock::now();
    if (request.work) request.work->ranking_seconds += seconds_between(began, ranked);
    if (!rank.is_ok()) return rank;
    Result<SortArray<uint32_t>> who = plan_quick_sort(request, *rank);
    if (request.work)
      request.work->following_seconds += seconds_between(ranked, std::chrono::steady_clock::now());
    return who;
  } catch (const std::bad_alloc&) {
    return Status::no_memory("no memory for the planner's lists");
  }
}

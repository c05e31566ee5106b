#include "csv/csv_edit_plan.h"

#include <algorithm>

namespace {

// The edit script between the records and the rows, as the steps from the
// first of each to the last: a row that is its record's, a record gone, a
// row new.
enum class Step : char { Same, Gone, New };

// How much work the search for the shortest script may do, in record
// comparisons, and the longest script it looks for: past either, the rows
// between the first and the last that differ are placed in order.
constexpr long WORK_LIMIT = 100'000'000;
constexpr long STEP_LIMIT = 1000;

// The shortest edit script between x and y, by Myers's O(ND) search (as
// diff finds one); none where it is longer than the limits allow.
bool shortest_script(const uint64_t* x, long n, const uint64_t* y, long m,
                     std::vector<Step>* steps) {
  const long most = std::min({n + m, STEP_LIMIT, WORK_LIMIT / std::max(1L, n + m)});
  // The furthest x on each diagonal k = x - y, after each number of edits;
  // trace[d] holds diagonals -d..d as the search left them after d edits.
  std::vector<long> v(2 * most + 3, 0);
  const long mid = most + 1;
  std::vector<std::vector<long>> trace;
  long found = -1;
  for (long d = 0; d <= most && found < 0; d++) {
    for (long k = -d; k <= d; k += 2) {
      long at = k == -d || (k != d && v[mid + k - 1] < v[mid + k + 1]) ? v[mid + k + 1]
                                                                       : v[mid + k - 1] + 1;
      while (at < n && at - k < m && x[at] == y[at - k]) at++;
      v[mid + k] = at;
      if (at >= n && at - k >= m) found = d;
    }
    trace.emplace_back(v.begin() + mid - d, v.begin() + mid + d + 1);
  }
  if (found < 0) return false;
  // Back from the end: each edit, and the rows the same before it.
  const size_t begun = steps->size();
  long at = n, k = n - m;
  for (long d = found; d > 0; d--) {
    const std::vector<long>& before = trace[d - 1];  // diagonals -(d-1)..d-1
    auto furthest = [&](long diagonal) { return before[diagonal + d - 1]; };
    const bool down = k == -d || (k != d && furthest(k - 1) < furthest(k + 1));
    const long from_k = down ? k + 1 : k - 1;
    const long from = furthest(from_k);
    const long start = down ? from : from + 1;  // x after the edit
    for (; at > start; at--) steps->push_back(Step::Same);
    steps->push_back(down ? Step::New : Step::Gone);
    at = from;
    k = from_k;
  }
  for (; at > 0; at--) steps->push_back(Step::Same);
  std::reverse(steps->begin() + static_cast<long>(begun), steps->end());
  return true;
}

}  // namespace

RowPlan plan_rows(const std::vector<uint64_t>& records, const std::vector<uint64_t>& rows) {
  const long a = static_cast<long>(records.size()), b = static_cast<long>(rows.size());
  long same_first = 0, same_last = 0;
  while (same_first < a && same_first < b && records[same_first] == rows[same_first]) same_first++;
  while (same_last < a - same_first && same_last < b - same_first &&
         records[a - 1 - same_last] == rows[b - 1 - same_last])
    same_last++;
  const long records_between = a - same_first - same_last;
  const long rows_between = b - same_first - same_last;
  std::vector<Step> steps(static_cast<size_t>(same_first), Step::Same);
  if (!shortest_script(records.data() + same_first, records_between, rows.data() + same_first,
                       rows_between, &steps)) {
    steps.insert(steps.end(), static_cast<size_t>(records_between), Step::Gone);
    steps.insert(steps.end(), static_cast<size_t>(rows_between), Step::New);
  }
  steps.insert(steps.end(), static_cast<size_t>(same_last), Step::Same);

  RowPlan plan;
  plan.taken.assign(static_cast<size_t>(a), true);
  plan.added_after.assign(static_cast<size_t>(a), 0);
  // Between two rows the same, records gone and rows new pair off in
  // order, each pair a record changed in its place; what is left over is
  // removed, or added after the last place taken.
  long place = 0, gone = 0, fresh = 0;
  auto settle_gap = [&] {
    const long paired = std::min(gone, fresh);
    const long first = place - gone;
    for (long j = first + paired; j < place; j++) plan.taken[j] = false;
    plan.removed += gone - paired;
    plan.added += fresh - paired;
    if (first + paired > 0)
      plan.added_after[first + paired - 1] += fresh - paired;
    else
      plan.added_first += fresh - paired;
    gone = fresh = 0;
  };
  for (Step step : steps) {
    if (step == Step::Same) {
      settle_gap();
      place++;
    } else if (step == Step::Gone) {
      gone++;
      place++;
    } else {
      fresh++;
    }
  }
  settle_gap();
  return plan;
}

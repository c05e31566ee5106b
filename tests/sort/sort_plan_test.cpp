// The planner's work on every shape of file users have: at most a small
// constant times n log² n, counted, so that no shape can make it quadratic;
// and the literal quicksort's bytes at every shape where that runs.
#include "sort/sort_plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sort/sort_engine.h"
#include "support/sort_shapes.h"
#include "support/test_support.h"

namespace {

// The order planned for the bytes, in memory, and what it cost.
std::string planned(MemFileSystem& fs, const std::string& bytes, int length, bool literal,
                    SortStats* stats) {
  fs.put("DATA", bytes);
  std::unique_ptr<File> file = opened(fs.open("DATA", OpenMode::ReadWrite));
  const long count = static_cast<long>(bytes.size()) / length;
  SortEngine engine({*file, length, count, shaped_key(), "", "DATA.SRT", "DATA.SRJ"});
  const SortResult result = literal ? engine.sort_literally() : engine.sort();
  EXPECT_EQ(result, SortResult::Ok);
  *stats = engine.stats();
  file.reset();
  return fs.get("DATA");
}

}  // namespace

class SortPlanTest : public ScreenTest {};

TEST_F(SortPlanTest, WorkIsBoundedByNLogSquaredNOnEveryShape) {
  const long n = 200000;
  const int length = 16;
  const double log_n = std::log2(static_cast<double>(n));
  const double bound = 2.0 * n * log_n * log_n;
  for (const Shape& shape : sort_shapes(n, length)) {
    SCOPED_TRACE(shape.name);
    SortStats stats;
    planned(fs, shape.bytes, length, false, &stats);
    EXPECT_TRUE(stats.planned);
    EXPECT_LE(static_cast<double>(stats.plan_steps), bound)
        << stats.plan_steps / (n * log_n) << " n log n";
  }
}

TEST_F(SortPlanTest, EveryShapeGivesTheQuicksortsBytes) {
  for (long n : {300L, 3000L}) {
    for (const Shape& shape : sort_shapes(n, 16, 5)) {
      SCOPED_TRACE(shape.name + ", " + std::to_string(n) + " records");
      SortStats stats;
      const std::string literal = planned(fs, shape.bytes, 16, true, &stats);
      EXPECT_EQ(planned(fs, shape.bytes, 16, false, &stats), literal);
    }
  }
}

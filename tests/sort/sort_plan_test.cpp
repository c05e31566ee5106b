// The planner's work on every shape of file users have: at most a small
// constant times n log² n, counted, so that no shape can make it quadratic;
// and the literal quicksort's bytes at every shape where that runs.
#include "sort/sort_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <thread>

#include "sort/sort_engine.h"
#include "support/sort_model.h"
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
  const Status::Code result =
      literal ? engine.sort_exchange_by_exchange().code() : engine.sort().code();
  EXPECT_EQ(result, Status::Code::Ok);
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

namespace {

// The records the plan leaves, in memory: each record at the place the plan
// gives it.
std::string plan_of(const std::string& bytes, int length, const SortKeys& keys) {
  const long count = static_cast<long>(bytes.size()) / length;
  auto pass = [&](long first, long end, RecordVisitor visit) {
    for (long i = first; i < end; i++)
      visit(static_cast<uint32_t>(i), reinterpret_cast<const unsigned char*>(&bytes[i * length]));
    return Status();
  };
  Result<SortArray<uint32_t>> who = plan_sort({count, keys, pass, SortMemory{}, {}});
  EXPECT_TRUE(who.is_ok()) << who.status().message();
  std::string out;
  for (long k = 0; k < count && who.is_ok(); k++) out.append(bytes, (*who)[k] * length, length);
  return out;
}

// Keys of a shape, one a record, from few distinct values or many.
using KeyShape = std::function<long(long i, long n, std::mt19937& rng)>;

}  // namespace

// The plan against the quicksort as its rule reads, on records in memory,
// over thousands of files around every threshold of the planner: parts of
// 255, 256 and 257 places, trees mended place by place and made anew, runs
// in order peeled off, the minimum and the maximum of a node changing apart;
// keys repeated, all equal and all different; both directions, with and
// without case. Any record the plan puts elsewhere than the quicksort is a
// wrong order no user could see.
TEST_F(SortPlanTest, ThePlanIsTheQuicksortOnThousandsOfFiles) {
  const std::vector<std::pair<const char*, KeyShape>> shapes = {
      {"random", [](long, long n, std::mt19937& r) { return static_cast<long>(r() % n); }},
      {"3 keys", [](long, long, std::mt19937& r) { return static_cast<long>(r() % 3); }},
      {"26 keys", [](long, long, std::mt19937& r) { return static_cast<long>(r() % 26); }},
      {"all equal", [](long, long, std::mt19937&) { return 7L; }},
      {"sorted", [](long i, long, std::mt19937&) { return i; }},
      {"reversed", [](long i, long n, std::mt19937&) { return n - i; }},
      {"sorted, a few moved",
       [](long i, long n, std::mt19937& r) {
         return r() % 29 == 0 ? static_cast<long>(r() % n) : i;
       }},
      {"organ pipe", [](long i, long n, std::mt19937&) { return std::min(i, n - i); }},
      {"sawtooth of 17", [](long i, long, std::mt19937&) { return i % 17; }},
      {"pairs", [](long i, long, std::mt19937&) { return i / 2; }},
      {"high then low",
       [](long i, long n, std::mt19937& r) {
         return i < n / 2 ? n + static_cast<long>(r() % n) : static_cast<long>(r() % n);
       }},
  };
  const long sizes[] = {2,   3,   5,   16,  17,  100, 254, 255,  256,  257,  258, 300,
                        384, 511, 512, 513, 514, 600, 767, 1023, 1024, 1025, 2049};
  const SortKey directions[] = {{0, 3, true, true}, {0, 3, true, false}, {0, 3, false, true}};
  std::mt19937 rng(35);
  long files = 0, differing = 0;
  for (const auto& [name, shape] : shapes) {
    for (long n : sizes) {
      for (const SortKey& key : directions) {
        for (int seed = 0; seed < 3; seed++) {
          // Three bytes of key (letters of either case, so that folding
          // makes ties), then the record's own number to tell them apart.
          std::string bytes;
          for (long i = 0; i < n; i++) {
            long k = shape(i, n, rng);
            char record[8];
            record[0] = static_cast<char>('A' + k / 676 % 26 + (rng() % 2 ? 32 : 0));
            record[1] = static_cast<char>('A' + k / 26 % 26 + (key.fold && rng() % 2 ? 32 : 0));
            record[2] = static_cast<char>('A' + k % 26);
            record[3] = static_cast<char>(i % 251);
            record[4] = static_cast<char>(i / 251);
            bytes.append(record, 5);
          }
          const SortKeys keys = SortKeys::one(key);
          SortModel model = model_of(bytes, 5, keys);
          model.sort();
          files++;
          if (plan_of(bytes, 5, keys) != model.bytes()) {
            differing++;
            ADD_FAILURE() << name << ", " << n << " records, key " << key.ascending << key.fold
                          << ", seed " << seed;
          }
        }
      }
    }
  }
  // A first pivot that leaves parts of exactly 255, 256 or 257 places after
  // it or before it, the rest in an order of its own: the parts on either
  // side of the tree's threshold, searched with a tree mended or made anew.
  const std::vector<std::pair<const char*, std::function<void(std::vector<long>&)>>> rests = {
      {"random", [&](std::vector<long>& v) { std::shuffle(v.begin(), v.end(), rng); }},
      {"reversed", [](std::vector<long>& v) { std::reverse(v.begin(), v.end()); }},
      {"sorted, a few moved",
       [&](std::vector<long>& v) {
         for (size_t i = 0; i < v.size() / 20; i++)
           std::swap(v[rng() % v.size()], v[rng() % v.size()]);
       }},
      {"high then low",
       [&](std::vector<long>& v) {
         std::rotate(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
         for (size_t i = 0; i < v.size() / 10; i++)
           std::swap(v[rng() % v.size()], v[rng() % v.size()]);
       }},
  };
  for (const auto& [name, arrange] : rests) {
    for (long part : {255L, 256L, 257L}) {
      for (long n : {part + 2, part + 40, part + 300, 2 * part + 1, 3 * part}) {
        for (bool after : {true, false}) {
          for (int seed = 0; seed < 4; seed++) {
            std::vector<long> keys(n);
            std::iota(keys.begin(), keys.end(), 0);
            const long pivot = after ? n - 1 - part : part;
            keys.erase(keys.begin() + pivot);
            arrange(keys);
            keys.insert(keys.begin(), pivot);
            std::string bytes;
            for (long i = 0; i < n; i++) {
              const char record[4] = {static_cast<char>('A' + keys[i] / 676 % 26),
                                      static_cast<char>('A' + keys[i] / 26 % 26),
                                      static_cast<char>('A' + keys[i] % 26), 'x'};
              bytes.append(record, 4);
            }
            const SortKeys ascending = SortKeys::one({0, 3, false, true});
            SortModel model = model_of(bytes, 4, ascending);
            model.sort();
            files++;
            if (plan_of(bytes, 4, ascending) != model.bytes()) {
              differing++;
              ADD_FAILURE() << name << ", a part of " << part << (after ? " after" : " before")
                            << " the first pivot, " << n << " records, seed " << seed;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(files, 2000);
  EXPECT_EQ(differing, 0);
}

namespace {

// The plan of the bytes as the file DATA on the real disk, mapped, by that
// many threads, with what it cost; empty where it failed.
std::vector<uint32_t> plan_on_disk(const std::string& bytes, int length, int threads,
                                   SortStats* stats, const StopCheck& stop_check = {}) {
  TempDir dir;
  dir.write("DATA", bytes);
  set_file_system(nullptr);
  std::vector<uint32_t> order;
  {
    std::unique_ptr<File> file = opened(file_system().open("DATA", OpenMode::ReadWrite));
    const long count = static_cast<long>(bytes.size()) / length;
    SortEngine engine({*file, length, count, shaped_key(), "", "", ""},
                      {.stop_check = stop_check, .threads = threads, .parallel_from = 1000});
    Result<SortArray<uint32_t>> who = engine.plan();
    if (who.is_ok()) order.assign(who->get(), who->get() + count);
    *stats = engine.stats();
  }
  return order;
}

}  // namespace

// Several threads rank the records and follow the partitions, a level of
// ranges at a time on the one tree: the same order as one thread at every
// shape, at no more work.
TEST_F(SortPlanTest, ThreadsPlanTheSameOrderOnEveryShape) {
  const long n = 40000;
  const int length = 16;
  const double log_n = std::log2(static_cast<double>(n));
  for (const Shape& shape : sort_shapes(n, length)) {
    SCOPED_TRACE(shape.name);
    SortStats stats;
    const std::vector<uint32_t> one = plan_on_disk(shape.bytes, length, 1, &stats);
    ASSERT_EQ(one.size(), static_cast<size_t>(n));
    for (int threads : {2, 3, 8}) {
      EXPECT_EQ(plan_on_disk(shape.bytes, length, threads, &stats), one) << threads << " threads";
      EXPECT_LE(static_cast<double>(stats.plan_steps), 2.0 * n * log_n * log_n);
    }
  }
  set_file_system(&fs);
}

// Stopped while the threads plan: the stop seen at once, nothing planned,
// whether this thread is at work or waits for the others.
TEST_F(SortPlanTest, ThreadsStopWhenAsked) {
  const std::string bytes = sort_shape("random", 200000, 16);
  long asked = 0;
  SortStats stats;
  EXPECT_TRUE(plan_on_disk(bytes, 16, 4, &stats, [&] { return ++asked > 1; }).empty());
  EXPECT_EQ(asked, 2);
  set_file_system(&fs);
}

namespace {
// The planner's memory, refused for the lists its threads grow as they go
// (the small allocations made on any thread but the test's), as a machine
// short of memory refuses them.
std::thread::id planning_thread;
void* refused_to_helpers(size_t size) {
  if (size < 4096 && std::this_thread::get_id() != planning_thread) return nullptr;
  return std::malloc(size);
}
}  // namespace

// A want of memory on a helper thread ends the plan with NoMemory, told to
// the first thread, and the sort then moves nothing.
TEST_F(SortPlanTest, AHelpersWantOfMemoryIsNoMemory) {
  const std::string bytes = sort_shape("random", 200000, 16);
  TempDir dir;
  dir.write("DATA", bytes);
  set_file_system(nullptr);
  planning_thread = std::this_thread::get_id();
  {
    std::unique_ptr<File> file = opened(file_system().open("DATA", OpenMode::ReadWrite));
    SortEngine engine({*file, 16, 200000, shaped_key(), "DATA", "DATA.SRT", "DATA.SRJ"},
                      {.memory = {.allocate_plan_memory = refused_to_helpers},
                       .threads = 4,
                       .parallel_from = 1000});
    EXPECT_EQ(engine.plan().status().code(), Status::Code::NoMemory);
    EXPECT_EQ(engine.sort().code(), Status::Code::NoMemory);
  }
  EXPECT_EQ(dir.read("DATA"), bytes);
  set_file_system(&fs);
}

// A read that fails in any thread's range ends the plan with its failure,
// on one thread as on several: no record whose key was never read is
// placed by a key it does not have.
TEST_F(SortPlanTest, AReadFailingInAnyThreadsRangeEndsThePlan) {
  const long count = 100000;
  const int length = 16;
  const std::string bytes = sort_shape("random", count, length);
  for (long failing : {0L, count / 2, count - 1}) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, record " + std::to_string(failing));
      auto pass = [&](long first, long end, RecordVisitor visit) {
        if (failing >= first && failing < end)
          return Status::error(Status::Code::ReadFailed, "a bad block");
        for (long i = first; i < end; i++)
          visit(static_cast<uint32_t>(i),
                reinterpret_cast<const unsigned char*>(&bytes[i * length]));
        return Status();
      };
      Result<SortArray<uint32_t>> who =
          plan_sort({count, shaped_key(), pass, SortMemory{}, {}, nullptr, threads, 1000});
      EXPECT_EQ(who.status().code(), Status::Code::ReadFailed);
      EXPECT_EQ(who.status().reason(), "a bad block");
    }
  }
}

// The ranking asks the stop check as it goes, on one thread as on several:
// stopped there, the plan ends before it follows a partition.
TEST_F(SortPlanTest, TheRankingStopsWhenAsked) {
  const std::string bytes = sort_shape("sorted", 200000, 16);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    long asked = 0;
    SortStats stats;
    EXPECT_TRUE(plan_on_disk(bytes, 16, threads, &stats, [&] { return ++asked > 0; }).empty());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(stats.plan_steps, 0);
  }
  set_file_system(&fs);
}

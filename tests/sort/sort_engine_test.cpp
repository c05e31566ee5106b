#include "sort/sort_engine.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <random>

#include "support/sort_model.h"
#include "support/test_support.h"

class SortEngineTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    one_key(0, 1, true, true);
  }
  static void one_key(int offset, int length, bool fold, bool ascending) {
    sort_keys[0] = {static_cast<uint16_t>(offset), static_cast<uint16_t>(length), fold, ascending};
    sort_keys[1] = {END_OF_KEYS, 0, false, false};
  }
  // Sorts the in-memory file DATA as the sort screen would; its bytes after.
  std::string sort(const std::string& bytes, int length) {
    fs.put("DATA", bytes);
    std::unique_ptr<File> file = fs.open("DATA", OpenMode::ReadWrite);
    long count = static_cast<long>(bytes.size()) / length;
    std::vector<char> a(length, 0), b(length, 0);
    begin_sort(*file, length, count, a.data(), b.data());
    fs.reads = fs.writes = 0;
    quick_sort(count, compare_records, exchange_records);
    end_sort();
    return fs.get("DATA");
  }
};

TEST_F(SortEngineTest, CostOfSmallFiles) {
  struct Case {
    const char* records;
    const char* sorted;
    long comparisons, writes;
  } cases[] = {
      {"", "", 0, 0},
      {"q", "q", 0, 0},
      {"ab", "ab", 1, 0},
      {"ba", "ab", 2, 2},
      {"aaaaa", "aaaaa", 10, 0},  // all equal: n(n-1)/2 comparisons
      {"abcde", "abcde", 10, 0},  // in order: the same, nothing written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    EXPECT_EQ(sort(c.records, 1), c.sorted);
    EXPECT_EQ(sort_stats.comparisons, c.comparisons);
    EXPECT_EQ(fs.writes, c.writes);
    EXPECT_EQ(sort_stats.record_writes, c.writes);
    if (std::string(c.records).size() < 2) {
      EXPECT_EQ(fs.reads, 0);
    }
  }
}

TEST_F(SortEngineTest, EqualKeysChangePlaces) {
  one_key(0, 1, true, true);
  EXPECT_EQ(sort("B1B2A3", 2), "A3B2B1");
}

TEST_F(SortEngineTest, FoldAndDirection) {
  one_key(0, 5, true, true);
  std::string sorted = sort("SmythsmithSmith", 5);
  EXPECT_EQ(sorted.substr(10), "Smyth");
  one_key(0, 5, true, false);
  EXPECT_EQ(sort("SmithSmyth", 5), "SmythSmith");
  one_key(0, 5, false, true);
  EXPECT_EQ(sort("smithSMITH", 5), "SMITHsmith");  // without fold 'S' < 's'
}

TEST_F(SortEngineTest, ComparisonIsTheDifferenceOfTheFirstDifferingBytes) {
  fs.put("DATA", "Smith" "SMYTH" "smith" "SMITH");
  std::unique_ptr<File> file = fs.open("DATA", OpenMode::ReadWrite);
  std::vector<char> a(5), b(5);
  begin_sort(*file, 5, 2, a.data(), b.data());
  one_key(0, 5, true, true);
  EXPECT_EQ(compare_records(0, 1), 'I' - 'Y');
  EXPECT_EQ(compare_records(1, 0), 'Y' - 'I');
  one_key(0, 5, true, false);
  EXPECT_EQ(compare_records(0, 1), 'Y' - 'I');
  one_key(0, 1, true, true);
  EXPECT_EQ(compare_records(0, 1), 0);
  one_key(0, 5, true, true);
  EXPECT_EQ(compare_records(2, 3), 0);
  sort_keys[0].offset = END_OF_KEYS;
  EXPECT_EQ(compare_records(0, 1), 0);
  end_sort();
}

TEST_F(SortEngineTest, BytesCompareByValue) {
  one_key(0, 2, false, true);
  EXPECT_EQ(sort("B " "10" "9 " " 9" "A " "90", 2), " 9" "10" "9 " "90" "A " "B ");
}

TEST_F(SortEngineTest, EndMarkFirstMovesNothing) {
  sort_keys[0].offset = END_OF_KEYS;
  EXPECT_EQ(sort("dcba", 1), "dcba");
  EXPECT_EQ(fs.writes, 0);
}

TEST_F(SortEngineTest, DescendingReversesAnAscendingFile) {
  one_key(0, 1, true, false);
  EXPECT_EQ(sort("abcdefgh", 1), "hgfedcba");
}

TEST_F(SortEngineTest, TenKeysWithoutEndMark) {
  for (int k = 0; k < SORT_KEY_COUNT; k++) sort_keys[k] = {static_cast<uint16_t>(9 - k), 1, false, true};
  EXPECT_EQ(sort("0000000001" "1000000000" "0100000000", 10), "1000000000" "0100000000" "0000000001");
}

// Random files of every kind of order, in memory and on a real (mapped)
// file: the same comparisons, exchanges and bytes as the plain model.
std::string random_records(std::mt19937& rng, int kind, long count, int length) {
  std::string bytes;
  for (long i = 0; i < count; i++) {
    std::string r(length, ' ');
    for (int p = 0; p < length; p++) r[p] = "aAbBcC 09\xff"[rng() % 11];
    long key = kind == 0 ? static_cast<long>(rng() % 1000) : kind == 1 ? i : kind == 2 ? count - i : i < count / 2 ? i : count - i;
    if (kind == 4) key = 7;
    char head[8];
    std::snprintf(head, sizeof head, "%06ld", key % 1000000);
    r.replace(2, 6, head);
    bytes += r;
  }
  return bytes;
}

TEST_F(SortEngineTest, MatchesTheModelInMemoryAndMapped) {
  std::mt19937 rng(2024);
  TempDir dir;
  for (int kind = 0; kind < 5; kind++) {
    for (long count : {2L, 3L, 17L, 300L}) {
      for (bool mapped : {false, true}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + " count " + std::to_string(count) +
                     (mapped ? " mapped" : ""));
        const int length = 11;
        std::string bytes = random_records(rng, kind, count, length) + "xyz";  // a stray tail
        one_key(1, 7, true, rng() % 2);
        SortModel model = model_of(bytes, length);
        model.sort();
        std::string sorted;
        if (!mapped) {
          sorted = sort(bytes, length);
        } else {
          const std::string path = "DATA.DBS";
          dir.write(path, bytes);
          set_file_system(nullptr);
          std::unique_ptr<File> file = file_system().open(path, OpenMode::ReadWrite);
          std::vector<char> a(length), b(length);
          begin_sort(*file, length, count, a.data(), b.data());
          quick_sort(count, compare_records, exchange_records);
          end_sort();
          file.reset();
          set_file_system(&fs);
          sorted = dir.read(path);
        }
        EXPECT_EQ(sorted, model.bytes() + "xyz");
        EXPECT_EQ(sort_stats.comparisons, model.comparisons);
        EXPECT_EQ(sort_stats.record_writes, 2 * model.exchanges);
        EXPECT_FALSE(sort_failed());
      }
    }
  }
}

TEST_F(SortEngineTest, ShortReadEndsTheSortWithTheFileWhole) {
  FaultyFileSystem faulty(fs);
  set_file_system(&faulty);
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    faulty.fail_at(n, Fault::ShortRead);
    console_screen() = Screen();
    fs.put("DATA", "ecabdgfh");
    std::unique_ptr<File> file = faulty.open("DATA", OpenMode::ReadWrite);
    char a = 0, b = 0;
    begin_sort(*file, 1, 8, &a, &b);
    faulty.calls = 0;  // count the sort's own reads
    quick_sort(8, compare_records, exchange_records);
    end_sort();
    if (!faulty.injected) break;
    std::string after = fs.get("DATA");
    std::string sorted_after = after, original = "ecabdgfh";
    std::sort(sorted_after.begin(), sorted_after.end());
    std::sort(original.begin(), original.end());
    EXPECT_EQ(sorted_after, original);
    EXPECT_TRUE(sort_failed());
    EXPECT_EQ(row(1), "Error on read" + std::string(67, ' '));
  }
}

TEST_F(SortEngineTest, ShortWriteAtEitherWriteOfAnExchangeIsUndone) {
  FaultyFileSystem faulty(fs);
  set_file_system(&faulty);
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    faulty.fail_at(n, Fault::ShortWrite);
    console_screen() = Screen();
    fs.put("DATA", "eeccaabbddggffhh");
    std::unique_ptr<File> file = faulty.open("DATA", OpenMode::ReadWrite);
    char a[2] = {}, b[2] = {};
    begin_sort(*file, 2, 8, a, b);
    quick_sort(8, compare_records, exchange_records);
    end_sort();
    if (!faulty.injected) break;
    std::string after = fs.get("DATA");
    std::multiset<std::string> records_after, records_before;
    for (int i = 0; i < 16; i += 2) {
      records_after.insert(after.substr(i, 2));
      records_before.insert(std::string("eeccaabbddggffhh").substr(i, 2));
    }
    EXPECT_EQ(records_after, records_before);
    EXPECT_TRUE(sort_failed());
    EXPECT_EQ(row(1), "Error on Write" + std::string(66, ' '));
  }
}

// No order of records may run the sort out of stack: sorted, reversed,
// organ-pipe and all-equal files of 30,000 records (every one of them costs
// n(n-1)/2 comparisons or near it) on a thread whose stack a recursion on
// either part would overflow many times over.
struct Ints {
  static std::vector<int> v;
  static long comparisons;
  static int compare(long i, long j) {
    comparisons++;
    return v[i] < v[j] ? -1 : v[i] > v[j];
  }
  static void exchange(long i, long j) { std::swap(v[i], v[j]); }
};
std::vector<int> Ints::v;
long Ints::comparisons;

static void* sort_ints(void*) {
  quick_sort(static_cast<long>(Ints::v.size()), Ints::compare, Ints::exchange);
  return nullptr;
}

TEST(SortDepth, AnyOrderOnASmallStack) {
  const long n = 30000;
  for (int kind = 0; kind < 4; kind++) {
    SCOPED_TRACE(kind);
    Ints::v.resize(n);
    for (long i = 0; i < n; i++)
      Ints::v[i] = kind == 0 ? i : kind == 1 ? n - i : kind == 2 ? std::min(i, n - i) : 5;
    Ints::comparisons = 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, sort_ints, nullptr), 0);
    pthread_join(thread, nullptr);
    EXPECT_TRUE(std::is_sorted(Ints::v.begin(), Ints::v.end()));
    if (kind == 0 || kind == 3) {
      EXPECT_EQ(Ints::comparisons, n * (n - 1) / 2);
    }
  }
}

// A mapped file that fails underneath (here: cut short by someone else) is a
// read error, not a crash.
TEST_F(SortEngineTest, FaultInTheMappingIsAReadError) {
  TempDir dir;
  const std::string path = "DATA.DBS";
  dir.write(path, std::string(8192, 'b') + std::string(8192, 'a'));
  set_file_system(nullptr);
  std::unique_ptr<File> file = file_system().open(path, OpenMode::ReadWrite);
  std::vector<char> a(4096), b(4096);
  begin_sort(*file, 4096, 4, a.data(), b.data());
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  quick_sort(4, compare_records, exchange_records);
  end_sort();
  EXPECT_TRUE(sort_failed());
  EXPECT_EQ(row(1), "Error on read" + std::string(67, ' '));
  file.reset();
}

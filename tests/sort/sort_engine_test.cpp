#include "sort/sort_engine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>

#include "console/signals.h"
#include "dbfile/arrangement.h"
#include "dbfile/journal.h"
#include "sort/quick_sort.h"
#include "support/sort_model.h"
#include "support/test_support.h"

namespace {

// The quicksort on the file, the planner's moves in place, or the planner's
// order written beside the file.
enum class Way { Literal, Planned, Beside };

std::multiset<std::string> records_of(const std::string& bytes, int length) {
  std::multiset<std::string> records;
  for (size_t at = 0; at + length <= bytes.size(); at += length)
    records.insert(bytes.substr(at, length));
  return records;
}

SortKeys one_key(int offset, int length, bool fold, bool ascending) {
  return SortKeys::one(
      {static_cast<uint16_t>(offset), static_cast<uint16_t>(length), fold, ascending});
}

}  // namespace

class SortEngineTest : public ScreenTest {
 protected:
  // Sorts the bytes as the file DATA, in memory or on the real (mapped)
  // disk, one way or the other; the bytes after.
  std::string sort(const std::string& bytes, int length, Way way = Way::Literal,
                   bool mapped = false) {
    const long count = static_cast<long>(bytes.size()) / length;
    if (mapped) {
      TempDir dir;
      dir.write("DATA", bytes);
      set_file_system(nullptr);
      run(length, count, way);
      set_file_system(&fs);
      return dir.read("DATA");
    }
    fs.put("DATA", bytes);
    fs.reads = fs.writes = 0;
    run(length, count, way);
    return fs.get("DATA");
  }

  void run(int length, long count, Way way) {
    std::unique_ptr<File> file = opened(file_system().open("DATA", OpenMode::ReadWrite));
    if (!file) {
      result = Status::Code::ReadFailed;
      return;
    }
    SortEngine engine(
        {*file, length, count, keys, way == Way::Beside ? "DATA" : "", "DATA.SRT", "DATA.SRJ"},
        {.memory = memory, .threads = threads, .parallel_from = parallel_from});
    result = way == Way::Literal ? engine.sort_exchange_by_exchange().code() : engine.sort().code();
    stats = engine.stats();
  }

  SortKeys keys = one_key(0, 1, true, true);
  SortMemory memory;
  int threads = 0;
  long parallel_from = PARALLEL_FROM;
  Status::Code result = Status::Code::Ok;
  SortStats stats;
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
    EXPECT_EQ(stats.comparisons, c.comparisons);
    EXPECT_EQ(fs.writes, c.writes);
    EXPECT_EQ(stats.record_writes, c.writes);
    if (std::string(c.records).size() < 2) {
      EXPECT_EQ(fs.reads, 0);
    }
  }
}

// The planner ends where the quicksort ends, writing only what moves.
TEST_F(SortEngineTest, EdgeCasesBothWays) {
  struct Case {
    const char* records;
    int length;
    bool end_mark_first;
    const char* sorted;
    long planned_writes;
  } cases[] = {
      {"B1B2A3", 2, false, "A3B2B1", 2},  // the two equal keys changed places
      {"aAaAa", 1, false, "aAaAa", 0},    // all equal under fold: nothing written
      {"dcba", 1, true, "dcba", 0},       // no key: nothing moved
      {"abcdefgh", 1, false, "abcdefgh", 0}, {"", 1, false, "", 0}, {"z", 1, false, "z", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    keys = one_key(0, 1, true, true);
    if (c.end_mark_first) keys[0].offset = END_OF_KEYS;
    EXPECT_EQ(sort(c.records, c.length, Way::Literal), c.sorted);
    EXPECT_EQ(sort(c.records, c.length, Way::Planned), c.sorted);
    EXPECT_EQ(stats.record_writes, c.planned_writes);
    EXPECT_EQ(result, Status::Code::Ok);
  }
}

TEST_F(SortEngineTest, FoldAndDirection) {
  for (Way way : {Way::Literal, Way::Planned}) {
    SCOPED_TRACE(way == Way::Literal ? "literal" : "planned");
    keys = one_key(0, 5, true, true);
    std::string sorted = sort("SmythsmithSmith", 5, way);
    EXPECT_EQ(sorted.substr(10), "Smyth");
    keys = one_key(0, 5, true, false);
    EXPECT_EQ(sort("SmithSmyth", 5, way), "SmythSmith");
    keys = one_key(0, 5, false, true);
    EXPECT_EQ(sort("smithSMITH", 5, way), "SMITHsmith");  // without fold 'S' < 's'
    // Folded, z is Z, below the bytes between Z and a; a and z themselves
    // are folded too, the rest of the bytes kept.
    keys = one_key(0, 1, true, true);
    EXPECT_EQ(sort("_z`a{[", 1, way), "az[_`{");
    keys = one_key(0, 1, false, true);
    EXPECT_EQ(sort("_z`a{[", 1, way), "[_`az{");
  }
}

TEST_F(SortEngineTest, ComparisonIsTheDifferenceOfTheFirstDifferingBytes) {
  fs.put("DATA",
         "Smith"
         "SMYTH"
         "smith"
         "SMITH");
  std::unique_ptr<File> file = opened(fs.open("DATA", OpenMode::ReadWrite));
  RecordAccess access(*file, 5, 4, false);
  char slot1[5], slot2[5];
  auto compare = [&](const SortKeys& keys, long i, long j) {
    return SlotSort(access, keys, slot1, slot2, memory, {}).compare_records(i, j);
  };
  EXPECT_EQ(compare(one_key(0, 5, true, true), 0, 1), 'I' - 'Y');
  EXPECT_EQ(compare(one_key(0, 5, true, true), 1, 0), 'Y' - 'I');
  EXPECT_EQ(compare(one_key(0, 5, true, false), 0, 1), 'Y' - 'I');
  EXPECT_EQ(compare(one_key(0, 1, true, true), 0, 1), 0);
  EXPECT_EQ(compare(one_key(0, 5, true, true), 2, 3), 0);
  EXPECT_EQ(compare(SortKeys(), 0, 1), 0);
}

TEST_F(SortEngineTest, BytesCompareByValue) {
  keys = one_key(0, 2, false, true);
  for (Way way : {Way::Literal, Way::Planned})
    EXPECT_EQ(sort("B "
                   "10"
                   "9 "
                   " 9"
                   "A "
                   "90",
                   2, way),
              " 9"
              "10"
              "9 "
              "90"
              "A "
              "B ");
}

// Records are ranked 8 key bytes at a time: keys alike in their first 8
// bytes are told apart by the next ones, wherever the tied records stand in
// the order, the last pair of it included.
TEST_F(SortEngineTest, KeysThatDifferOnlyAfterTheirFirstEightBytes) {
  keys = one_key(0, 9, true, true);
  const char* sorted = "AAAAAAAAzBBBBBBBBaBBBBBBBBb";
  for (const char* file : {"BBBBBBBBbAAAAAAAAzBBBBBBBBa", "BBBBBBBBbBBBBBBBBaAAAAAAAAz",
                           "AAAAAAAAzBBBBBBBBbBBBBBBBBa"})
    for (Way way : {Way::Literal, Way::Planned, Way::Beside})
      EXPECT_EQ(sort(file, 9, way), sorted) << file << " " << static_cast<int>(way);
  EXPECT_EQ(sort("XXXXXXXXbXXXXXXXXa", 9, Way::Planned), "XXXXXXXXaXXXXXXXXb");
  keys = one_key(0, 17, false, true);  // beyond two chunks
  EXPECT_EQ(sort("CCCCCCCCCCCCCCCCbAAAAAAAAAAAAAAAAzCCCCCCCCCCCCCCCCa", 17, Way::Planned),
            "AAAAAAAAAAAAAAAAzCCCCCCCCCCCCCCCCaCCCCCCCCCCCCCCCCb");
}

TEST_F(SortEngineTest, DescendingReversesAnAscendingFile) {
  keys = one_key(0, 1, true, false);
  for (Way way : {Way::Literal, Way::Planned}) EXPECT_EQ(sort("abcdefgh", 1, way), "hgfedcba");
}

TEST_F(SortEngineTest, TenKeysWithoutEndMark) {
  for (int k = 0; k < SORT_KEY_COUNT; k++)
    keys[k] = {static_cast<uint16_t>(9 - k), 1, false, k % 2 == 0};
  EXPECT_EQ(keys.count(), 10);
  const std::string records =
      "0000000001"
      "1000000000"
      "0100000000"
      "0000000011"
      "0000000010";
  EXPECT_EQ(sort(records, 10, Way::Planned), sort(records, 10, Way::Literal));
  EXPECT_EQ(sort(records, 10, Way::Planned).substr(0, 10), "0000000010");
}

// Random files of every kind of order, keys from a tiny alphabet so that
// ties abound: the literal engine makes the model's comparisons and
// exchanges, and the planner gives the same bytes, in memory and mapped.
static std::string random_records(std::mt19937& rng, const SortKeys& keys, int kind, long count,
                                  int length, int key_at, int key_length) {
  static const char alphabet[] = "aAbB 9\xff";
  std::vector<std::string> records;
  for (long i = 0; i < count; i++) {
    std::string r(length, ' ');
    for (int p = 0; p < length; p++) r[p] = alphabet[rng() % 7];
    records.push_back(r);
  }
  auto by_key = [&](const std::string& a, const std::string& b) {
    return compare_keys(keys, reinterpret_cast<const unsigned char*>(a.data()),
                        reinterpret_cast<const unsigned char*>(b.data())) < 0;
  };
  switch (kind) {
    case 1:  // sorted
      std::stable_sort(records.begin(), records.end(), by_key);
      break;
    case 2:  // reversed
      std::stable_sort(records.begin(), records.end(), by_key);
      std::reverse(records.begin(), records.end());
      break;
    case 3:  // organ pipe
      std::stable_sort(records.begin(), records.end(), by_key);
      std::reverse(records.begin() + count / 2, records.end());
      break;
    case 4:  // all equal
      for (std::string& r : records) r.replace(key_at, key_length, key_length, 'k');
      break;
    case 5:  // nearly sorted: a few records appended to a sorted file
      std::stable_sort(records.begin(), records.end() - std::min(count, 3L), by_key);
      break;
  }
  std::string bytes;
  for (const std::string& r : records) bytes += r;
  return bytes;
}

TEST_F(SortEngineTest, PlannerMatchesTheQuicksortOnEveryKindOfFile) {
  std::mt19937 rng(2024);
  const int length = 9;
  for (int kind = 0; kind < 6; kind++) {
    // 255 to 257: where the planner's tree takes over from scanning.
    for (long count : {0L, 2L, 3L, 17L, 100L, 255L, 256L, 257L, 300L, 700L}) {
      for (int round = 0; round < 4; round++) {
        const int key_at = round % 3 == 0 ? 0 : round % 3 == 1 ? 3 : 6;
        const int key_length = 1 + static_cast<int>(rng() % (length - key_at));
        const bool fold = rng() % 2, ascending = rng() % 2;
        keys = one_key(key_at, key_length, fold, ascending);
        const bool mapped = round == 3;
        SCOPED_TRACE("kind " + std::to_string(kind) + " count " + std::to_string(count) + " key " +
                     std::to_string(key_at) + "+" + std::to_string(key_length) +
                     (fold ? " fold" : "") + (ascending ? " asc" : " desc") +
                     (mapped ? " mapped" : ""));
        std::string bytes = random_records(rng, keys, kind, count, length, key_at, key_length);
        if (round == 2) bytes += "xyz";  // an incomplete last record
        SortModel model = model_of(bytes, length, keys);
        model.sort();
        const std::string tail = bytes.substr(count * length);
        const std::string literal = sort(bytes, length, Way::Literal, mapped);
        ASSERT_EQ(literal, model.bytes() + tail);
        EXPECT_EQ(stats.comparisons, model.comparisons);
        EXPECT_EQ(stats.record_writes, 2 * model.exchanges);
        ASSERT_EQ(sort(bytes, length, Way::Planned, mapped), literal);
        EXPECT_EQ(stats.planned, count >= 2);
        EXPECT_EQ(result, Status::Code::Ok);
        EXPECT_LE(stats.record_writes, 2 * std::max(0L, count - 1));
        ASSERT_EQ(sort(bytes, length, Way::Beside, mapped), literal);
        EXPECT_EQ(stats.beside, literal != bytes);
        EXPECT_EQ(result, Status::Code::Ok);
      }
    }
  }
}

// Larger files take the planner's tree; the keys differ only late, so the
// ranking reads the records more than once.
TEST_F(SortEngineTest, PlannerMatchesTheQuicksortOnLargerFiles) {
  std::mt19937 rng(7);
  for (int kind = 0; kind < 6; kind++) {
    SCOPED_TRACE(kind);
    const int length = 24;
    std::string bytes;
    for (long i = 0; i < 3000; i++) {
      long key = kind == 0   ? rng() % 500
                 : kind == 1 ? i
                 : kind == 2 ? 3000 - i
                 : kind == 3 ? std::min(i, 3000 - i)
                 : kind == 4 ? 5
                             : (i < 2990 ? i : rng() % 3000);
      char r[32];
      std::snprintf(r, sizeof r, "%014d%06ld%04ld", 0, key, i % 10000);
      bytes += std::string(r, length);
    }
    keys = one_key(0, 20, true, kind % 2 == 0);
    const std::string literal = sort(bytes, length, Way::Literal);
    EXPECT_EQ(sort(bytes, length, Way::Planned, kind == 5), literal);
    // Planned by two threads on the mapping, the new file written behind.
    threads = 2;
    parallel_from = 1000;
    EXPECT_EQ(sort(bytes, length, Way::Beside, true), literal);
    EXPECT_EQ(stats.beside, literal != bytes);  // a file in order is left as it is
    threads = 0;
    parallel_from = PARALLEL_FROM;
  }
}

// Stopped while it plans: nothing written, the stop seen at once.
TEST_F(SortEngineTest, APlanStopsWhenAsked) {
  std::mt19937 rng(3);
  const std::string bytes = random_records(rng, keys, 0, 100000, 4, 0, 4);
  keys = one_key(0, 4, false, true);
  fs.put("DATA", bytes);
  std::unique_ptr<File> file = opened(file_system().open("DATA", OpenMode::ReadWrite));
  long asked = 0;
  SortEngine engine({*file, 4, 100000, keys, "DATA", "DATA.SRT", "DATA.SRJ"},
                    {.stop_check = [&] { return ++asked > 3; }});
  EXPECT_EQ(engine.sort().code(), Status::Code::Stopped);
  file.reset();
  EXPECT_EQ(fs.get("DATA"), bytes);
  EXPECT_FALSE(fs.exists("DATA.SRT"));
}

// Where the new file cannot be had, written or put in place, the records
// are exchanged in place instead, to the same end, and nothing is left
// beside the record file.
TEST_F(SortEngineTest, BesideFallsBackToMovesInPlace) {
  const std::string records = "ecabdgfhaa";
  const std::string sorted = sort(records, 1, Way::Literal);
  struct Case {
    const char* what;
    Fault fault;
    bool links;
  } cases[] = {
      {"a linked record file", Fault::None, false},
      {"the new file not created", Fault::OpenFails, true},
      {"no room for the new file", Fault::ShortWrite, true},
      {"the new file not synced", Fault::SyncFails, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs.links_allowed = c.links;
    FaultyFileSystem faulty(fs);
    faulty.only = ".SRT";
    faulty.fail_at(1, c.fault);
    set_file_system(&faulty);
    EXPECT_EQ(sort(records, 1, Way::Beside), sorted);
    EXPECT_EQ(faulty.injected, c.fault != Fault::None);
    EXPECT_FALSE(stats.beside);
    EXPECT_FALSE(fs.exists("DATA.SRT"));
    EXPECT_EQ(fs.open_count, 0);
    set_file_system(&fs);
  }
}

// On the real disk: the new file keeps the old one's mode; a record file
// that is a symbolic or hard link is sorted in place, so the links stay.
TEST_F(SortEngineTest, BesideKeepsTheModeAndLeavesLinksAlone) {
  TempDir dir;
  set_file_system(nullptr);
  for (const char* link : {"", "symbolic", "hard"}) {
    SCOPED_TRACE(link);
    dir.write("REAL.DBS", "dcba");
    chmod("REAL.DBS", 0640);
    std::string name = "REAL.DBS";
    if (std::string(link) == "symbolic") {
      ASSERT_EQ(symlink("REAL.DBS", "LINK.DBS"), 0);
    } else if (std::string(link) == "hard") {
      ASSERT_EQ(::link("REAL.DBS", "LINK.DBS"), 0);
    }
    if (*link) name = "LINK.DBS";
    {
      std::unique_ptr<File> file = opened(file_system().open(name, OpenMode::ReadWrite));
      SortEngine engine({*file, 1, 4, keys, name, "REAL.SRT", "REAL.SRJ"});
      EXPECT_EQ(engine.sort().code(), Status::Code::Ok);
      EXPECT_EQ(engine.stats().beside, *link == '\0');
    }
    EXPECT_EQ(dir.read("REAL.DBS"), "abcd");
    struct stat st;
    ASSERT_EQ(stat("REAL.DBS", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (*link) {
      EXPECT_EQ(dir.read("LINK.DBS"), "abcd");
      unlink("LINK.DBS");
    }
    EXPECT_FALSE(std::ifstream("REAL.SRT").good());
  }
  set_file_system(&fs);
}

// A link planted as the sorted copy's name is neither removed nor written
// through: the sort takes the way in place, which needs no such name; the
// file it points at keeps its bytes and mode, the record file stays a file.
TEST_F(SortEngineTest, APlantedLinkAsTheSortedCopyIsNotFollowed) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write_outside();
  dir.write("T.DBS", "dcba");
  ASSERT_EQ(symlink("outside", "T.SRT"), 0);
  {
    std::unique_ptr<File> file = opened(file_system().open("T.DBS", OpenMode::ReadWrite));
    SortEngine engine({*file, 1, 4, keys, "T.DBS", "T.SRT", "T.SRJ"});
    EXPECT_EQ(engine.sort().code(), Status::Code::Ok);
    EXPECT_FALSE(engine.stats().beside);
  }
  EXPECT_EQ(dir.read("T.DBS"), "abcd");
  dir.expect_outside_untouched();
  struct stat st;
  ASSERT_EQ(lstat("T.DBS", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ASSERT_EQ(lstat("T.SRT", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  set_file_system(&fs);
}

// The kill sweeps, a test for each way a writer may be cut short.
class SortEngineKillTest : public SortEngineTest, public CrashTest {};
INSTANTIATE_EVERY_CRASH(SortEngineKillTest);

// Killed outright (as by kill -9) before any one of its file operations, the
// sort leaves the record file holding exactly its records: the old order or
// the new, never a mix. With the mapping and without.
TEST_P(SortEngineKillTest, KilledAtAnyMomentLosesNothing) {
  TempDir dir;
  std::mt19937 rng(5);
  const int length = 24;
  for (int kind : {0, 2}) {  // random, reversed
    keys = one_key(0, 8, true, true);
    std::string original = random_records(rng, keys, kind, 20000, length, 0, 8) + "tail";
    const std::string sorted = sort(original, length, Way::Literal);
    for (bool mapped : {true, false}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + (mapped ? " mapped" : ""));
      long killed = sweep_kills(
          {
              .mapped = mapped,
              .reset = [&] { dir.write("DATA.DBS", original); },
              .run =
                  [&] {
                    std::unique_ptr<File> file =
                        opened(file_system().open("DATA.DBS", OpenMode::ReadWrite));
                    SortEngine engine(
                        {*file, length, 20000, keys, "DATA.DBS", "DATA.SRT", "DATA.SRJ"});
                    return engine.sort().code() == Status::Code::Ok && engine.stats().beside ? 0
                                                                                             : 3;
                  },
              .check =
                  [&](bool was_killed) {
                    const std::string after = dir.read("DATA.DBS");
                    EXPECT_TRUE(after == original || after == sorted);
                    if (!was_killed) {
                      EXPECT_EQ(after, sorted);
                    }
                  },
          },
          GetParam());
      EXPECT_GT(killed, 8);  // a kill before each block written and more
    }
  }
}

// Where the planner's memory is refused, or more than the machine has
// available (less its margin), nothing moves: the quicksort on the file
// would exchange records with no journal, and a kill between the two
// writes of an exchange would lose one record and double another. The
// ten records' plan needs 400 bytes: 426 available is enough.
TEST_F(SortEngineTest, RefusedPlannerMemoryMovesNothing) {
  const std::string records = "ecabdgfhaa";
  struct Case {
    const char* what;
    SortMemory memory;
    Status::Code result;
  } cases[] = {
      {"refused",
       {.allocate_plan_memory = [](size_t) -> void* { return nullptr; }},
       Status::Code::NoMemory},
      {"too little available",
       {.available = [] { return Result<long>(425L); }},
       Status::Code::NoMemory},
      {"enough available", {.available = [] { return Result<long>(426L); }}, Status::Code::Ok},
      {"the machine does not say",
       {.available = [] { return Result<long>(Status::invalid("no MemAvailable")); }},
       Status::Code::Ok},
  };
  for (const Case& c : cases)
    for (Way way : {Way::Planned, Way::Beside}) {
      SCOPED_TRACE(c.what);
      memory = c.memory;
      const std::string after = sort(records, 1, way);
      EXPECT_EQ(result, c.result);
      if (c.result == Status::Code::Ok) {
        EXPECT_EQ(after, "aaabcdefgh");
        continue;
      }
      EXPECT_EQ(after, records);
      EXPECT_FALSE(stats.planned);
      EXPECT_EQ(stats.record_writes, 0);
      EXPECT_EQ(fs.writes, 0);
      EXPECT_FALSE(fs.exists("DATA.SRJ") || fs.exists("DATA.SRT"));
    }
}

// What a refused sort says: the bytes it needs and, where the machine
// says, those a plan may take of what it has.
TEST_F(SortEngineTest, AWantOfMemoryIsSaidInFigures) {
  fs.put("DATA", "ecabdgfhaa");
  std::unique_ptr<File> file = opened(file_system().open("DATA", OpenMode::ReadWrite));
  ASSERT_TRUE(file);
  SortEngine there({*file, 1, 10, keys, "", "", ""},
                   {.memory = {.available = [] { return Result<long>(1600L); }}});
  EXPECT_EQ(there.memory_wanted(), "65936 bytes needed, 1500 available");
  SortEngine unsaid(
      {*file, 1, 10, keys, "", "", ""},
      {.memory = {.available = [] { return Result<long>(Status::invalid("no MemAvailable")); }}});
  EXPECT_EQ(unsaid.memory_wanted(), "65936 bytes needed");
}

// Each fault at each call of its kind, every way: the sort ends with the
// file holding exactly its records, sorted only where it says so, and
// nothing left beside it. A read that fails before anything was written (the
// planner's reading, or the records read for the new file) leaves the old
// order.
TEST_F(SortEngineTest, AnyFaultLeavesExactlyTheRecords) {
  const std::string original = "eeccaabbddggffhh";
  for (Way way : {Way::Literal, Way::Planned, Way::Beside}) {
    SCOPED_TRACE(way == Way::Literal ? "literal" : way == Way::Planned ? "planned" : "beside");
    const std::string sorted = sort(original, 2, way);
    long injected = sweep_faults({
        .kinds = ALL_FAULTS,
        .only = "DATA",
        .reset = [&] { fs.put("DATA", original); },
        .run = [&] { run(2, 8, way); },
        .check =
            [&](Fault kind, long n) {
              // What a sort in place left, the next opener finishes.
              if (fs.exists("DATA.SRJ")) {
                // The file as a database's record file, for its opener.
                fs.put("DATA.FLD", definition_bytes({{"K", 2}}));
                fs.files["DATA.DBS"] = fs.files["DATA"];
                // Finished, or dropped where no batch had begun.
                EXPECT_TRUE(recover_database("DATA").is_ok());
                EXPECT_TRUE(fs.get("DATA") == sorted || fs.get("DATA") == original);
                fs.files.erase("DATA.FLD");
                fs.files.erase("DATA.DBS");
              }
              const std::string after = fs.get("DATA");
              EXPECT_EQ(records_of(after, 2), records_of(original, 2));
              EXPECT_FALSE(fs.exists("DATA.SRT"));
              EXPECT_EQ(fs.open_count, 0);
              if (result == Status::Code::Ok) {
                EXPECT_EQ(after, sorted);
              }
              if (kind == Fault::ShortRead) {
                EXPECT_EQ(result, Status::Code::ReadFailed);
              }
              if (kind == Fault::ShortWrite && way != Way::Beside) {
                EXPECT_EQ(result, Status::Code::WriteFailed);
              }
              if (kind == Fault::ShortRead && (way == Way::Beside || n == 1)) {
                EXPECT_EQ(after, original);
              }
            },
    });
    EXPECT_GT(injected, 8);
  }
}

// The quicksort ends at the first write that fails: on a reversed file the
// first comparison asks for an exchange, and nothing is compared after it.
TEST_F(SortEngineTest, QuicksortStopsAtTheFirstFailedWrite) {
  std::string reversed;
  for (int i = 999; i >= 0; i--) reversed += std::to_string(1000 + i);
  keys = one_key(0, 4, false, true);
  FaultyFileSystem faulty(fs);
  set_file_system(&faulty);
  faulty.fail_at(1, Fault::ShortWrite);
  sort(reversed, 4, Way::Literal);
  EXPECT_TRUE(faulty.injected);
  EXPECT_EQ(result, Status::Code::WriteFailed);
  EXPECT_EQ(stats.comparisons, 1);
  EXPECT_EQ(fs.get("DATA"), reversed);
}

namespace {
// Every call that changes a file, as "call name", in the order made.
class RecordingFileSystem : public ForwardingFileSystem {
 public:
  explicit RecordingFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}
  class RecordedFile : public ForwardingFile {
   public:
    RecordedFile(std::unique_ptr<File> inner, std::vector<std::string>& calls, std::string name)
        : ForwardingFile(std::move(inner)), calls_(calls), name_(std::move(name)) {}
    Status write(const void* b, long n) override {
      calls_.push_back("write " + name_);
      return inner_->write(b, n);
    }
    Status sync() override {
      calls_.push_back("sync " + name_);
      return inner_->sync();
    }

   private:
    std::vector<std::string>& calls_;
    std::string name_;
  };
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override {
    Result<std::unique_ptr<File>> file = inner_.open(name, mode);
    if (!file.is_ok()) return file;
    return std::unique_ptr<File>(std::make_unique<RecordedFile>(std::move(*file), calls, name));
  }
  Result<std::unique_ptr<File>> create_side_file(const std::string& name, SideFile kind) override {
    Result<std::unique_ptr<File>> file = inner_.create_side_file(name, kind);
    if (!file.is_ok()) return file;
    return std::unique_ptr<File>(std::make_unique<RecordedFile>(std::move(*file), calls, name));
  }
  Status rename_over(const std::string& temp, const std::string& name) override {
    calls.push_back("replace " + temp + " " + name);
    return inner_.rename_over(temp, name);
  }
  std::vector<std::string> calls;
};
}  // namespace

// The new file is all on disk before it takes the record file's place, and
// it is written in large blocks: 100,000 bytes in two writes at most.
TEST_F(SortEngineTest, NewFileIsWrittenInBlocksAndSyncedBeforeItTakesThePlace) {
  std::string reversed;
  for (int i = 999; i >= 0; i--) reversed += std::to_string(1000 + i) + std::string(96, '.');
  keys = one_key(0, 4, false, true);
  RecordingFileSystem recording(fs);
  set_file_system(&recording);
  sort(reversed, 100, Way::Beside);
  set_file_system(&fs);
  ASSERT_TRUE(stats.beside);
  const std::vector<std::string>& calls = recording.calls;
  auto at = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  const long writes = std::count(calls.begin(), calls.end(), "write DATA.SRT");
  EXPECT_GE(writes, 1);
  EXPECT_LE(writes, 2);
  EXPECT_LT(at("sync DATA.SRT"), at("replace DATA.SRT DATA"));
  EXPECT_LT(at("replace DATA.SRT DATA"), static_cast<long>(calls.size()));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "write DATA"), 0);
}

// A termination signal that comes during an exchange takes effect after
// both its writes, at whichever write it comes: in a child process, whose
// handler finds every record there once and exits 128 + 15.
namespace {
MemFileSystem* signal_fs;
long signal_at_write;
const char* const SIGNAL_RECORDS = "hgfedcbaHGFEDCBA";

class SignallingFile : public ForwardingFile {
 public:
  using ForwardingFile::ForwardingFile;
  Status write(const void* b, long n) override {
    if (--signal_at_write == 0) raise(SIGTERM);
    return inner_->write(b, n);
  }
  Result<char*> map(long) override { return Status::invalid("not mapped"); }
};

void check_records_and_exit(int sig) {
  bool whole = records_of(signal_fs->get("DATA"), 2) == records_of(SIGNAL_RECORDS, 2);
  _exit(whole ? 128 + sig : 1);
}
}  // namespace

TEST_F(SortEngineTest, TerminationDuringTheMovesWaitsForTheExchange) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  keys = one_key(0, 2, true, true);
  const std::string sorted = sort(SIGNAL_RECORDS, 2, Way::Planned);
  const long writes = stats.record_writes;
  ASSERT_GT(writes, 4);
  for (long at = 1; at <= writes; at++) {
    SCOPED_TRACE(at);
    EXPECT_EXIT(
        {
          install_signal_handlers();
          signal_fs = &fs;
          signal_at_write = at;
          set_termination_handler(check_records_and_exit);
          fs.put("DATA", SIGNAL_RECORDS);
          SignallingFile file(opened(fs.open("DATA", OpenMode::ReadWrite)));
          SortEngine engine({file, 2, 8, keys, "", "", "DATA.SRJ"},
                            {.stop_check = termination_pending});
          if (engine.sort().code() == Status::Code::Stopped) safe_point();
          _exit(fs.get("DATA") == sorted ? 0 : 2);
        },
        ::testing::ExitedWithCode(143), "");
  }
}

// A mapped file that fails underneath (here: cut short by someone else) is a
// read error, not a crash, both ways.
TEST_F(SortEngineTest, FaultInTheMappingIsAReadError) {
  for (Way way : {Way::Literal, Way::Planned}) {
    TempDir dir;
    dir.write("DATA", std::string(8192, 'b') + std::string(8192, 'a'));
    set_file_system(nullptr);
    std::unique_ptr<File> file = opened(file_system().open("DATA", OpenMode::ReadWrite));
    {
      SortEngine engine({*file, 4096, 4, keys, "", "", ""});
      ASSERT_EQ(truncate("DATA", 0), 0);
      EXPECT_EQ(
          way == Way::Literal ? engine.sort_exchange_by_exchange().code() : engine.sort().code(),
          Status::Code::ReadFailed);
    }
    file.reset();
    set_file_system(&fs);
  }
}

// A record file that is a hard link is sorted in place, under its journal:
// killed outright before any one of its file operations, the sort is
// finished by the next opener of the database, every record once, in the
// order the quicksort gives.
TEST_P(SortEngineKillTest, KilledInPlaceTheNextOpenerFinishesTheSort) {
  TempDir dir;
  std::mt19937 rng(8);
  const int length = 24;
  keys = one_key(0, 8, true, true);
  const std::string original = random_records(rng, keys, 0, 300, length, 0, 8) + "tail";
  const std::string sorted = sort(original, length, Way::Literal);
  set_file_system(nullptr);
  long killed = sweep_kills(
      {
          .reset =
              [&] {
                unlink("OTHER.DBS");
                dir.write("DATA.FLD", definition_bytes({{"K", 8}, {"R", 16}}));
                dir.write("DATA.DBS", original);
                ASSERT_EQ(link("DATA.DBS", "OTHER.DBS"), 0);
              },
          .run =
              [&] {
                std::unique_ptr<File> file =
                    opened(file_system().open("DATA.DBS", OpenMode::ReadWrite));
                SortEngine engine({*file, length, 300, keys, "DATA.DBS", "DATA.SRT", "DATA.SRJ"});
                return engine.sort().code() == Status::Code::Ok && !engine.stats().beside ? 0 : 3;
              },
          .check =
              [&](bool) {
                EXPECT_TRUE(run_then_power_cut([] { return recover_database("DATA").is_ok(); }));
                const std::string after = dir.read("DATA.DBS");
                EXPECT_TRUE(after == original || after == sorted);
                EXPECT_EQ(dir.read("OTHER.DBS"), after);  // still one file
                EXPECT_NE(access("DATA.SRJ", F_OK), 0);
              },
      },
      GetParam());
  set_file_system(&fs);
  EXPECT_GT(killed, 300);  // a kill before each record written and more
}

// Without the plan's memory the sort moves nothing, so that killed at any
// moment (kill -9 keeping every byte it wrote, or the power going) not one
// record is lost or doubled: the quicksort on the file, which exchanged
// records with no journal, doubled one in half of such kills.
TEST_F(SortEngineTest, KilledWithoutThePlansMemoryLosesNothing) {
  TempDir dir;
  std::mt19937 rng(9);
  const int length = 24;
  keys = one_key(0, 8, true, true);
  const std::string original = random_records(rng, keys, 0, 64, length, 0, 8);
  const std::string sorted = sort(original, length, Way::Literal);
  set_file_system(nullptr);
  sweep_kills({
      .mapped = false,
      .reset = [&] { dir.write("DATA.DBS", original); },
      .run =
          [&] {
            std::unique_ptr<File> file =
                opened(file_system().open("DATA.DBS", OpenMode::ReadWrite));
            SortMemory refused;
            refused.allocate_plan_memory = [](size_t) -> void* { return nullptr; };
            SortEngine engine({*file, length, 64, keys, "DATA.DBS", "DATA.SRT", "DATA.SRJ"},
                              {.memory = refused, .map = false});
            const Status::Code result = engine.sort().code();
            return result == Status::Code::NoMemory || result == Status::Code::Ok ? 0 : 3;
          },
      .check =
          [&](bool) {
            const std::string after = dir.read("DATA.DBS");
            EXPECT_TRUE(after == original || after == sorted);
          },
  });
  set_file_system(&fs);
}

#include "dbfile/arrangement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "dbfile/database.h"
#include "dbfile/journal.h"
#include "dbfile/record_file.h"
#include "support/test_support.h"

namespace {
// count records of length bytes, record i its number then filler.
std::string numbered(long count, int length) {
  std::string bytes;
  for (long i = 0; i < count; i++) {
    std::string r = std::to_string(i);
    r.resize(length, static_cast<char>('a' + i % 26));
    bytes += r;
  }
  return bytes;
}

std::string arranged(const std::string& bytes, int length, const std::vector<uint32_t>& who) {
  std::string out;
  for (uint32_t w : who) out += bytes.substr(static_cast<size_t>(w) * length, length);
  return out + bytes.substr(who.size() * length);
}

std::vector<uint32_t> shuffled(long count, unsigned seed) {
  std::vector<uint32_t> who(count);
  std::iota(who.begin(), who.end(), 0);
  std::shuffle(who.begin(), who.end(), std::mt19937(seed));
  return who;
}
}  // namespace

class ArrangementTest : public ScreenTest {};
class ArrangementKillTest : public ArrangementTest, public CrashTest {};
INSTANTIATE_EVERY_CRASH(ArrangementKillTest);

// Every place holds what who says, cycles of every length and fixed places
// among them; the stray tail stays; the journal is gone afterwards.
TEST_F(ArrangementTest, PutsEveryRecordInItsPlace) {
  for (long count : {1L, 2L, 7L, 3000L}) {
    SCOPED_TRACE(count);
    const std::string bytes = numbered(count, 5) + "xy";
    std::vector<uint32_t> who = shuffled(count, 3);
    if (count > 2) std::swap(who[0], who[std::find(who.begin(), who.end(), 0) - who.begin()]);
    fs.put("DB.DBS", bytes);
    std::unique_ptr<File> file = opened(fs.open("DB.DBS", OpenMode::ReadWrite));
    EXPECT_TRUE(arrange_in_place(*file, "DB.SRJ", 5, count, who.data(), {}).is_ok());
    EXPECT_EQ(fs.get("DB.DBS"), arranged(bytes, 5, who));
    EXPECT_FALSE(fs.exists("DB.SRJ"));
  }
}

// The journal takes no more disk than the records that move call for: a
// small file needs a small journal, never two slots of a whole batch.
TEST_F(ArrangementTest, TheJournalIsSizedToTheRecordsThatMove) {
  const std::string bytes = numbered(100, 10);
  std::vector<uint32_t> who = shuffled(100, 4);
  fs.put("DB.DBS", bytes);
  std::unique_ptr<File> file = opened(fs.open("DB.DBS", OpenMode::ReadWrite));
  long largest = 0;
  struct Watch : ForwardingFile {
    Watch(std::unique_ptr<File> inner, MemFileSystem& fs, long& largest)
        : ForwardingFile(std::move(inner)), fs_(fs), largest_(largest) {}
    Status sync() override {
      if (fs_.exists("DB.SRJ"))
        largest_ = std::max(largest_, static_cast<long>(fs_.get("DB.SRJ").size()));
      return inner_->sync();
    }
    MemFileSystem& fs_;
    long& largest_;
  } watched(std::move(file), fs, largest);
  EXPECT_TRUE(arrange_in_place(watched, "DB.SRJ", 10, 100, who.data(), {}).is_ok());
  EXPECT_EQ(fs.get("DB.DBS"), arranged(bytes, 10, who));
  EXPECT_GT(largest, 0);
  EXPECT_LT(largest, 8 * 1024);  // head and order 0.5 KiB, two slots of 100 records 2 KiB
}

// Where the journal cannot be written, nothing is changed; where no journal
// is left after a failure, the records are as they were or all in place
// (only the journal's removal failed).
TEST_F(ArrangementTest, WithoutItsJournalItChangesNothing) {
  const std::string bytes = numbered(50, 4);
  const std::vector<uint32_t> who = shuffled(50, 9);
  Status result;
  long faults = sweep_faults({
      .kinds = {Fault::OpenFails, Fault::ShortWrite, Fault::SyncFails, Fault::DirectorySyncFails},
      .only = ".SRJ",
      .reset = [&] { fs.put("DB.DBS", bytes); },
      .run =
          [&] {
            std::unique_ptr<File> file = opened(fs.open("DB.DBS", OpenMode::ReadWrite));
            result = arrange_in_place(*file, "DB.SRJ", 4, 50, who.data(), {});
          },
      .check =
          [&](Fault, long) {
            EXPECT_EQ(result.code(), Status::Code::WriteFailed);
            EXPECT_EQ(result.file(), "DB.SRJ");
            if (!fs.exists("DB.SRJ")) {
              const std::string now = fs.get("DB.DBS");
              EXPECT_TRUE(now == bytes || now == arranged(bytes, 4, who));
            }
          },
  });
  EXPECT_GE(faults, 4);
}

// Killed outright before any one of its file operations, in a file of
// several batches with cycles running across them, the rearrangement is
// finished by the next opener: every record once, each in its place.
// A batch is never done before its records are on disk: every failed write
// or sync of the record file is said, and the journal stays for the next
// opener to finish the arrangement.
TEST_F(ArrangementTest, AFailedWriteOrSyncOfTheRecordsIsNeverDone) {
  const int length = 10;
  const long count = 40;  // in batches of 4 records
  const std::string bytes = numbered(count, length);
  const std::vector<uint32_t> who = shuffled(count, 5);
  Status result;
  const long injected = sweep_faults({
      .kinds = {Fault::SyncFails, Fault::ShortWrite},
      .only = "DB.DBS",
      .reset =
          [&] {
            fs.files.clear();
            make_database("DB", {{"R", 10}}, bytes);
          },
      .run =
          [&] {
            std::unique_ptr<File> file = opened(file_system().open("DB.DBS", OpenMode::ReadWrite));
            result = arrange_in_place(*file, "DB.SRJ", length, count, who.data(), {}, 40);
          },
      .check =
          [&](Fault, long) {
            EXPECT_FALSE(result.is_ok());
            EXPECT_TRUE(fs.exists("DB.SRJ"));
          },
  });
  EXPECT_GT(injected, 10);
}

// Killed at any moment, also half-way through a write (a torn journal
// entry, say), the next opener finishes the arrangement or undoes it.
TEST_P(ArrangementKillTest, KilledAtAnyMomentTheNextOpenerFinishesIt) {
  TempDir dir;
  set_file_system(nullptr);
  const int length = 10;
  const long count = 150;  // in batches of 4 records
  const std::string bytes = numbered(count, length);
  const std::vector<uint32_t> who = shuffled(count, 21);
  const std::string want = arranged(bytes, length, who);
  for (bool torn : {false, true}) {
    SCOPED_TRACE(torn ? "torn writes" : "whole writes");
    long killed = sweep_kills(
        {
            .torn = torn,
            .reset =
                [&] {
                  dir.write("DB.FLD", definition_bytes({{"R", 10}}));
                  dir.write("DB.DBS", bytes);
                  unlink("DB.SRJ");
                },
            .run =
                [&] {
                  std::unique_ptr<File> file =
                      opened(file_system().open("DB.DBS", OpenMode::ReadWrite));
                  return arrange_in_place(*file, "DB.SRJ", length, count, who.data(), {}, 40)
                                 .is_ok()
                             ? 0
                             : 3;
                },
            .check =
                [&](bool) {
                  // The next opener settles the journal first.
                  EXPECT_TRUE(run_then_power_cut([] { return recover_database("DB").is_ok(); }));
                  const std::string after = dir.read("DB.DBS");
                  EXPECT_TRUE(after == want || after == bytes);
                  EXPECT_NE(access("DB.SRJ", F_OK), 0);
                },
        },
        GetParam());
    EXPECT_GT(killed, 10);
  }
}

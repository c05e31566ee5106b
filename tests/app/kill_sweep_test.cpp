// The screens that write in place, killed outright before each of their
// file operations on the real disk, as a power cut leaves it and as kill -9
// does: once the next writer has settled what they left, no record that was
// there before is lost or changed but the ones the screen was told to
// change, and no file of another length is taken for the database's.
#include <gtest/gtest.h>

#include "csv/csv_commands.h"
#include "define/define.h"
#include "records/records.h"
#include "support/test_support.h"

namespace {

const std::string OLD_FIELDS = definition_bytes({{"NAME", 5}, {"CITY", 3}});
// Five records and a stray byte, which the first append completes.
const std::string OLD_RECORDS =
    "carolrom"
    "alicenyc"
    "bob  osl"
    "dave lim"
    "eve  rio"
    "x";

std::vector<std::string> records_of(const std::string& bytes, size_t length) {
  std::vector<std::string> records;
  for (size_t at = 0; at < bytes.size(); at += length) records.push_back(bytes.substr(at, length));
  return records;
}

}  // namespace

class KilledScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    set_file_system(nullptr);
  }
  void reset() {
    ASSERT_EQ(std::system("rm -f ./*"), 0);
    dir.write("DB.FLD", OLD_FIELDS);
    dir.write("DB.DBS", OLD_RECORDS);
    term.keys = script;
  }
  // The screen, on the keys of the script; 0 when it used them all and came
  // back to the menu.
  int run(void (*screen)()) {
    try {
      screen();
    } catch (const ScriptRanDry&) {
      return 3;
    }
    return term.keys.empty() ? 0 : 4;
  }
  // The script typed, run once to the end: what the folder holds after.
  std::map<std::string, std::string> clean_run(void (*screen)()) {
    script = term.keys;
    reset();
    EXPECT_EQ(run(screen), 0);
    return folder_after_recovery("DB");
  }

  TempDir dir;
  std::deque<int> script;
};

// Add appends a record in one write and cuts a failed one back: after a
// kill the records are the old ones, then some of the new in order, the
// last perhaps cut short, as stray bytes the next append completes.
TEST_F(KilledScreenTest, AddLosesNoRecordAndDoublesNone) {
  type("db\rfranksfo\rginalis\rhal\r");
  press(KEY_F1);
  const std::string added = clean_run(add_records).at("DB.DBS");
  ASSERT_EQ(added, OLD_RECORDS + "       franksfoginalis hal     ");
  long killed = sweep_kills({
      .reset = [&] { reset(); },
      .run = [&] { return run(add_records); },
      .check =
          [&](bool was_killed) {
            const auto now = folder_after_recovery("DB");
            EXPECT_EQ(now.at("DB.FLD"), OLD_FIELDS);
            const std::string& records = now.at("DB.DBS");
            EXPECT_EQ(added.substr(0, records.size()), records);
            EXPECT_GE(records.size(), OLD_RECORDS.size());
            if (!was_killed) {
              EXPECT_EQ(records, added);
            }
            EXPECT_EQ(now.size(), 2u);  // nothing left beside them
          },
  });
  EXPECT_GE(killed, 4);  // an append each, the sync and the close, and more
}

// Edit writes a record over itself under a journal of its old bytes: each
// record is after a kill as it was or as it was edited, never another's nor
// a mix of two, even where the power goes half-way through its write; and
// each is on disk before the screen goes on to the next.
TEST_F(KilledScreenTest, EditLeavesEachRecordOldOrNew) {
  type("db\r2\rALICE");
  press(KEY_F1);
  type("4\rDAVIDROM");
  press(KEY_F2);
  const std::string edited = clean_run(edit_records).at("DB.DBS");
  const std::vector<std::string> before = records_of(OLD_RECORDS, 8), after = records_of(edited, 8);
  ASSERT_EQ(after[1], "ALICEnyc");
  ASSERT_EQ(after[3], "DAVIDROM");
  long killed = sweep_kills({
      .torn = true,
      .reset = [&] { reset(); },
      .run = [&] { return run(edit_records); },
      .check =
          [&](bool was_killed) {
            const auto now = folder_after_recovery("DB");
            const std::vector<std::string> records = records_of(now.at("DB.DBS"), 8);
            ASSERT_EQ(records.size(), before.size());
            for (size_t k = 0; k < records.size(); k++)
              EXPECT_TRUE(records[k] == before[k] || records[k] == after[k]) << k;
            if (!was_killed) {
              EXPECT_EQ(records, after);
            }
          },
  });
  EXPECT_GE(killed, 3);
}

// What Add and Edit have written when they wait for the next key is on
// disk: the power going at any key leaves the record file as the screen
// had it then, every record taken before that key there whole.
TEST_F(KilledScreenTest, EveryRecordTakenIsOnDiskBeforeTheNextKey) {
  struct Case {
    const char* what;
    void (*run)();
    std::function<void()> keys;
  } screens[] = {
      {"Add", add_records,
       [&] {
         type("db\rfranksfo\rginalis\r");
         press(KEY_F1);
       }},
      {"Edit", edit_records,
       [&] {
         type("db\r2\rALICE");
         press(KEY_F1);
         type("4\rDAVIDROM");
         press(KEY_F2);
       }},
  };
  for (const Case& screen : screens) {
    SCOPED_TRACE(screen.what);
    term.keys.clear();
    screen.keys();
    script = term.keys;
    // The record file as the screen had written it at each key, in a clean
    // run.
    reset();
    std::vector<std::string> at_key;
    term.on_key_wait = [&] { at_key.push_back(dir.read("DB.DBS")); };
    ASSERT_EQ(run(screen.run), 0);
    for (size_t k = 0; k < at_key.size(); k++) {
      SCOPED_TRACE("the power cut at key " + std::to_string(k + 1));
      reset();
      long seen = 0;
      ASSERT_TRUE(run_then_power_cut([&] {
        term.on_key_wait = [&] {
          if (static_cast<size_t>(seen++) == k) {
            // run_then_power_cut's own file system cuts the power at its end.
            throw ScriptRanDry();
          }
        };
        run(screen.run);
        return true;
      }));
      EXPECT_EQ(folder_after_recovery("DB").at("DB.DBS"), at_key[k]);
    }
    term.on_key_wait = nullptr;
  }
}

// The menu's Create replaces a database: after a kill the name holds the
// old database whole, one of no fields, or the new one with no records,
// and never definitions beside records of another length; and wherever the
// old records are gone from it, they are kept, and undo puts the old
// database back whole.
TEST_F(KilledScreenTest, CreateLeavesOldDatabaseOrNoneOfItsRecordsUnderNewFields) {
  type("\rdb\rname\r10\rcity\r3\rzip\r5\r\r");
  const auto created = clean_run(create_database);
  const std::string new_fields = created.at("DB.FLD"), no_fields = definition_bytes({});
  ASSERT_EQ(created.at("DB.DBS"), "");
  long killed = sweep_kills({
      .reset = [&] { reset(); },
      .run = [&] { return run(create_database); },
      .check =
          [&](bool was_killed) {
            const auto now = folder_after_recovery("DB");
            const std::string fields = now.count("DB.FLD") ? now.at("DB.FLD") : "(none)";
            const std::string records = now.count("DB.DBS") ? now.at("DB.DBS") : "(none)";
            const bool old_whole = fields == OLD_FIELDS && records == OLD_RECORDS;
            const bool emptied =
                (fields == OLD_FIELDS || fields == no_fields || fields == new_fields) &&
                records.empty();
            const bool no_fields_yet = fields == no_fields;
            EXPECT_TRUE(old_whole || emptied || no_fields_yet) << fields << " / " << records;
            if (!was_killed) {
              EXPECT_EQ(now, created);
            }
            if (old_whole) return;
            EXPECT_EQ(now.count("DB.UN0") ? now.at("DB.UN0") : "(none)", OLD_RECORDS);
            CsvOptions undo;
            undo.name = "db";
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(undo_change(undo), 0);
            ::testing::internal::GetCapturedStdout();
            const auto undone = folder_after_recovery("DB");
            EXPECT_EQ(undone.at("DB.FLD"), OLD_FIELDS);
            EXPECT_EQ(undone.at("DB.DBS"), OLD_RECORDS);
          },
  });
  EXPECT_GE(killed, 4);
}

// Undo of a Create puts back other definitions, a code page file and the
// records by a rename under its journal: killed at any moment, the folder
// holds the Create's database or the old one, each whole with what it
// keeps of the other.
TEST_F(KilledScreenTest, UndoOfACreateLeavesOneDatabaseOrTheOther) {
  type("\rdb\rzip\r5\r\r");
  script = term.keys;
  auto created = [&] {
    reset();
    dir.write("DB.CPG", "CP850\n");
    term.keys = script;
    create_database();
    ASSERT_TRUE(term.keys.empty());
  };
  CsvOptions undo;
  undo.name = "db";
  created();
  const auto before = folder_after_recovery("DB");
  ASSERT_EQ(before.count("DB.CPG"), 0u);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(undo_change(undo), 0);
  ::testing::internal::GetCapturedStdout();
  const auto after = folder_after_recovery("DB");
  ASSERT_EQ(after.at("DB.FLD"), OLD_FIELDS);
  ASSERT_EQ(after.at("DB.DBS"), OLD_RECORDS);
  ASSERT_EQ(after.at("DB.CPG"), "CP850\n");
  ::testing::internal::CaptureStdout();
  long killed = sweep_kills({
      .reset = created,
      .run = [&] { return undo_change(undo); },
      .check =
          [&](bool) {
            const auto now = folder_after_recovery("DB");
            EXPECT_TRUE(now == before || now == after);
          },
  });
  ::testing::internal::GetCapturedStdout();
  EXPECT_GE(killed, 8);
}

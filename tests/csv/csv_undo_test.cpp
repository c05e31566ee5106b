// undo and forget on the in-memory disk: every change that replaces or
// removes records undone and done again byte for byte, and a version that
// is stale or does not fit refused with nothing changed.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "console/keys.h"
#include "csv/csv_commands.h"
#include "define/define.h"
#include "records/records.h"
#include "sortscreen/sort.h"
#include "support/test_support.h"

class CsvUndoTest : public ScreenTest {
 protected:
  CsvOptions options(const std::string& name, const std::string& file = "") {
    return csv_options(name, file);
  }
  // A database with a code page file and a stray byte after its records.
  void start() {
    fs.files.clear();
    make_database("DB", {{"NAME", 5}, {"CITY", 3}},
                  "carolrom"
                  "alicenyc"
                  "bob  osl"
                  "d");
    fs.put("DB.CPG", "CP850\n");
    fs.put("more.csv", "name,city\neve,rio\n");
  }
  // Every file of the database, by name: its definitions, records and code
  // page file.
  std::map<std::string, std::string> database() const {
    std::map<std::string, std::string> files;
    for (const char* name : {"DB.FLD", "DB.DBS", "DB.CPG"})
      if (fs.exists(name)) files[name] = fs.get(name);
    return files;
  }
  // A quartole-csv command: its status, and what it said on standard
  // output and standard error.
  int run(int (*command)(const CsvOptions&), const CsvOptions& o) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = command(o);
    said_out = ::testing::internal::GetCapturedStdout();
    said_err = ::testing::internal::GetCapturedStderr();
    return status;
  }
  std::string said_out, said_err;
};

TEST_F(CsvUndoTest, EveryChangeIsUndoneThenDoneAgain) {
  CsvOptions replace = options("db", "more.csv");
  replace.replace = true;
  CsvOptions remove = options("db");
  remove.where = {"CITY EQ nyc"};
  CsvOptions sort = options("db");
  sort.keys = {"name"};
  struct Change {
    const char* what;
    std::function<void()> make;
    const char* undone;  // what undo says first
  } changes[] = {
      {"import", [&] { ASSERT_EQ(run(import_csv, options("db", "more.csv")), 0); },
       "DB: 3 records put back as they were before import, "},
      {"import --replace", [&] { ASSERT_EQ(run(import_csv, replace), 0); },
       "DB: 3 records put back as they were before import --replace, "},
      {"delete", [&] { ASSERT_EQ(run(delete_records, remove), 0); },
       "DB: 3 records put back as they were before delete, "},
      {"sort", [&] { ASSERT_EQ(run(sort_records_of, sort), 0); },
       "DB: 3 records put back as they were before sort, "},
      {"edit",
       [&] {
         ::testing::internal::CaptureStdout();
         ASSERT_EQ(edit_csv_with(options("db"),
                                 [&](const std::string& file) {
                                   std::string rows = fs.get(file);
                                   rows.replace(rows.find("bob"), 3, "rob");
                                   fs.put(file, rows);
                                   return Status();
                                 }),
                   0);
         ::testing::internal::GetCapturedStdout();
       },
       "DB: 3 records put back as they were before edit, "},
      {"the Sort screen",
       [&] {
         type("db\ra\rname\r");
         sort_records();
       },
       "DB: 3 records put back as they were before sort, "},
      // No fields over no records, the code page file gone with the old
      // database.
      {"Create of no fields",
       [&] {
         type("\rdb\r\r");
         create_database();
       },
       "DB: 3 records put back as they were before Create, "},
      {"Create",
       [&] {
         type("\rdb\rpart\r4\r\r");
         create_database();
       },
       "DB: 3 records put back as they were before Create, "},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    start();
    const auto before = database();
    c.make();
    const auto after = database();
    ASSERT_NE(after, before);
    ASSERT_EQ(run(undo_change, options("db")), 0) << said_err;
    EXPECT_EQ(said_out.substr(0, std::string(c.undone).size()), c.undone);
    EXPECT_EQ(database(), before);
    ASSERT_EQ(run(undo_change, options("db")), 0) << said_err;
    EXPECT_NE(said_out.find(" put back as they were after "), std::string::npos) << said_out;
    EXPECT_EQ(database(), after);
    ASSERT_EQ(run(undo_change, options("db")), 0) << said_err;
    EXPECT_EQ(database(), before);
    EXPECT_EQ(fs.open_count, 0);
    // Forgotten, there is nothing to put back.
    ASSERT_EQ(run(forget_change, options("db")), 0);
    EXPECT_FALSE(fs.exists("DB.UND") || fs.exists("DB.UN0") || fs.exists("DB.UN1"));
    EXPECT_EQ(run(undo_change, options("db")), 1);
    EXPECT_EQ(said_err, "quartole-csv: DB: nothing kept to undo\n");
    EXPECT_EQ(database(), before);
  }
}

// A change since makes the version kept stale, and one whose files are not
// what it kept does not fit: undo refuses, saying why, and every file stays
// as it was, both versions kept.
TEST_F(CsvUndoTest, AStaleOrUnfitVersionIsRefusedAndBothKept) {
  CsvOptions remove = options("db");
  remove.where = {"CITY EQ nyc"};
  struct Since {
    const char* what;
    std::function<void()> change;
    const char* why;
  } cases[] = {
      {"an Add",
       [&] {
         type("db\rfrank\rsfo\r");
         press(KEY_F1);
         add_records();
       },
       "records were added or removed since the delete of "},
      {"an Edit",
       [&] {
         type("db\r1\rCAROL");
         press(KEY_F2);
         edit_records();
       },
       "records were changed since the delete of "},
      {"an import", [&] { fs.put("DB.DBS", fs.get("DB.DBS")); },
       "the record file was replaced since the delete of "},
      {"definitions by hand, the same length",
       [&] {
         fs.put("DB.FLD", definition_bytes({{"N", 5}, {"C", 3}}));
       },
       "its definitions were changed since the delete of "},
      {"definitions by hand, another length",
       [&] {
         fs.put("DB.FLD", definition_bytes({{"NAME", 5}, {"CITY", 4}}));
       },
       "its definitions were changed since the delete of "},
      {"the code page file by hand", [&] { fs.put("DB.CPG", "CP437\n"); },
       "its code page file was changed since the delete of "},
      {"the kept records by hand", [&] { fs.put("DB.UN0", "carolrom"); },
       "DB.UN0: not the record file DB.UND keeps"},
      {"the kept records gone", [&] { fs.files.erase("DB.UN0"); }, "DB.UN0: missing"},
  };
  for (const Since& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    ASSERT_EQ(run(delete_records, remove), 0);
    c.change();
    std::map<std::string, std::string> all;
    for (auto& [name, data] : fs.files) all[name] = data->bytes;
    EXPECT_EQ(run(undo_change, options("db")), 1);
    EXPECT_EQ(said_err.substr(0, 31), "quartole-csv: DB: cannot undo: ");
    EXPECT_NE(said_err.find(c.why), std::string::npos) << said_err;
    std::map<std::string, std::string> now;
    for (auto& [name, data] : fs.files) now[name] = data->bytes;
    EXPECT_EQ(now, all);
    // A dry run says the same, and check says it.
    CsvOptions dry = options("db");
    dry.dry_run = true;
    EXPECT_EQ(run(undo_change, dry), 1);
    EXPECT_NE(said_err.find(c.why), std::string::npos) << said_err;
    run(check_database, options("db"));
    EXPECT_NE(said_out.find("DB.UND: kept, but undo cannot put it back: "), std::string::npos)
        << said_out;
  }
}

// A dry run says what would be put back and changes nothing.
TEST_F(CsvUndoTest, ADryRunOnlySays) {
  start();
  CsvOptions sort = options("db");
  sort.keys = {"city"};
  ASSERT_EQ(run(sort_records_of, sort), 0);
  std::map<std::string, std::string> all;
  for (auto& [name, data] : fs.files) all[name] = data->bytes;
  CsvOptions dry = options("db");
  dry.dry_run = true;
  ASSERT_EQ(run(undo_change, dry), 0);
  EXPECT_EQ(said_out.substr(0, 56), "DB: 3 records would be put back as they were before sort");
  std::map<std::string, std::string> now;
  for (auto& [name, data] : fs.files) now[name] = data->bytes;
  EXPECT_EQ(now, all);
  run(check_database, options("db"));
  EXPECT_NE(said_out.find("DB.UND: kept for undo: 3 records as they were before sort, "),
            std::string::npos)
      << said_out;
}

// A file under NAME.UND that is no version kept is nobody's to take away:
// every writer and undo and forget refuse it, naming it, and it stays. A
// definition file too large to keep lets a change go, keeping nothing.
TEST_F(CsvUndoTest, WhatCannotBeKeptIsSaid) {
  CsvOptions remove = options("db");
  remove.where = {"CITY EQ nyc"};
  start();
  fs.put("DB.UND", "someone else's notes\n");
  const auto before = database();
  using Command = int (*)(const CsvOptions&);
  const std::pair<Command, CsvOptions> commands[] = {
      {delete_records, remove}, {undo_change, options("db")}, {forget_change, options("db")}};
  for (const auto& [command, o] : commands) {
    EXPECT_EQ(run(command, o), 1);
    EXPECT_NE(said_err.find("DB.UND: not a version kept"), std::string::npos) << said_err;
  }
  EXPECT_EQ(fs.get("DB.UND"), "someone else's notes\n");
  EXPECT_EQ(database(), before);

  start();
  fs.put("DB.FLD", fs.get("DB.FLD") + std::string(70 * 1024, 'x'));
  ASSERT_EQ(run(delete_records, remove), 0);
  EXPECT_EQ(fs.get("DB.DBS"), "carolrombob  osld       ");
  EXPECT_FALSE(fs.exists("DB.UND") || fs.exists("DB.UN0"));
  EXPECT_EQ(run(undo_change, options("db")), 1);
  EXPECT_EQ(said_err, "quartole-csv: DB: nothing kept to undo\n");

  // A record file of other names is never renamed over: a change to it
  // forgets what was kept and keeps nothing, and undo refuses to part it.
  start();
  ASSERT_EQ(run(delete_records, remove), 0);
  fs.links_allowed = false;
  EXPECT_EQ(run(undo_change, options("db")), 1);
  EXPECT_NE(said_err.find("DB.DBS: a record file of other names"), std::string::npos) << said_err;
  CsvOptions sort = options("db");
  sort.keys = {"city"};
  ASSERT_EQ(run(sort_records_of, sort), 0);
  EXPECT_FALSE(fs.exists("DB.UND") || fs.exists("DB.UN0") || fs.exists("DB.UN1"));
  fs.links_allowed = true;
}

// The commands on the in-memory disk (and the real one for locks): round
// trips, all or nothing, and create beside Create database.
#include "csv/csv_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "console/keys.h"
#include "dbfile/database.h"
#include "dbfile/journal.h"
#include "dbfile/record_lock.h"
#include "define/define.h"
#include "sort/sort_engine.h"
#include "sortscreen/sort.h"
#include "support/test_support.h"

class CsvCommandsTest : public ScreenTest {
 protected:
  CsvOptions options(const std::string& name, const std::string& file = "") {
    return csv_options(name, file);
  }
};

// Every printable byte, commas, quotes and leading spaces: exported, then
// imported with --replace into a copy, the same record bytes.
TEST_F(CsvCommandsTest, RoundTripGivesTheSameRecords) {
  std::string records;
  for (int c = 32; c <= 126; c++) {
    std::string r(20, ' ');
    r[0] = static_cast<char>(c);
    r[3] = static_cast<char>(126 - (c - 32));
    records += r;
  }
  for (std::string odd : {"  lead, \"q\" \"", "   ,,,\"\"\"  x", " ", "a,b"}) {
    odd.resize(20, ' ');
    records += odd;
  }
  make_database("DB", {{"A", 8}, {"B", 12}}, records);
  make_database("COPY", {{"A", 8}, {"B", 12}}, "old records ..........");
  CsvOptions out = options("db");
  out.output = "db.csv";
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("db.csv").substr(0, 5), "A,B\r\n");
  CsvOptions in = options("copy", "db.csv");
  in.replace = true;
  ASSERT_EQ(import_csv(in), 0);
  EXPECT_EQ(fs.get("COPY.DBS"), records);
  EXPECT_FALSE(fs.exists("COPY.IMP"));
  EXPECT_FALSE(fs.exists("db.csv.part"));
  EXPECT_EQ(fs.open_count, 0);
}

TEST_F(CsvCommandsTest, ImportAppendsOnlyWhenEveryRowIsRight) {
  make_database("DB", {{"NAME", 5}, {"CITY", 3}},
                "ann  rom"
                "xy");
  fs.put("good.csv", "city,name\nosl,bob\n\"ny\",cy\n");
  fs.put("bad.csv", "name,city\nbob,osl\ncy,nyc\nadamsx,lim\n");
  ASSERT_EQ(import_csv(options("db", "bad.csv")), 1);
  EXPECT_EQ(fs.get("DB.DBS"),
            "ann  rom"
            "xy");
  // Text that stops being CSV after good rows: nothing of them is taken.
  fs.put("broken.csv", "name,city\nbob,osl\ncy,n\"yc\n");
  ASSERT_EQ(import_csv(options("db", "broken.csv")), 1);
  EXPECT_EQ(fs.get("DB.DBS"),
            "ann  rom"
            "xy");
  ASSERT_EQ(import_csv(options("db", "good.csv")), 0);
  // The stray bytes completed into a record first.
  EXPECT_EQ(fs.get("DB.DBS"),
            "ann  rom"
            "xy      "
            "bob  osl"
            "cy   ny ");
  EXPECT_FALSE(fs.exists("DB.IMP"));
}

// The record file a change replaced is kept by a second name, which
// another program may still hold: a reader of the file it was, or the
// writer that replaced it, closing. The next writer forgets it all the
// same, under the record file's lock, which is its lock (in a race of an
// append beside a delete, the append was refused as "T.UN0: held by
// another program").
TEST_F(CsvCommandsTest, AKeptRecordFileStillHeldElsewhereIsForgotten) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("DB.FLD", definition_bytes({{"N", 2}}));
  dir.write("in.csv", "N\ncc\n");
  CsvOptions remove = options("db");
  remove.where = {"N EQ aa"};
  for (int how : {LOCK_SH, LOCK_EX}) {
    SCOPED_TRACE(how == LOCK_SH ? "a reader" : "the writer");
    dir.write("DB.DBS", "aabb");
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(delete_records(remove), 0);
    ::testing::internal::GetCapturedStdout();
    const int fd = open("DB.UN0", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, how | LOCK_NB), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(import_csv(options("db", "in.csv")), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(dir.read("DB.DBS"), "bbcc");
    close(fd);
  }
}

// Undo puts back a kept file that another program holds a moment longer
// (the writer that kept it, letting go a moment after the record file, or
// a reader of the file it was): it waits for it, as for a lock (two undos
// at once were refused now and then as "T.UN1: held by another program").
TEST_F(CsvCommandsTest, UndoWaitsForAKeptFileHeldAMoment) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("DB.FLD", definition_bytes({{"N", 2}}));
  dir.write("DB.DBS", "aabb");
  CsvOptions remove = options("db");
  remove.where = {"N EQ aa"};
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(delete_records(remove), 0);
  const int fd = open("DB.UN0", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);
  std::thread lets_go([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(fd);
  });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(undo_change(options("db")), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::GetCapturedStdout();
  lets_go.join();
  EXPECT_EQ(dir.read("DB.DBS"), "aabb");
}

TEST_F(CsvCommandsTest, AHeldLockRefuses) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("DB.FLD", definition_bytes({{"N", 2}}));
  dir.write("DB.DBS", "aa");
  dir.write("in.csv", "N\nbb\n");
  int fd = open("DB.DBS", O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);  // another copy displaying
  CsvOptions in = options("db", "in.csv");
  in.wait_seconds = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(import_csv(in), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: DB.DBS is in use by another program; try again when it is done\n");
  EXPECT_EQ(dir.read("DB.DBS"), "aa");
  EXPECT_NE(access("DB.IMP", F_OK), 0);
  CsvOptions out = options("db");
  out.output = "out.csv";
  EXPECT_EQ(export_csv(out), 0);  // readers share
  // A reader that ends while the import waits for it: the import goes on,
  // having said once that it waits.
  std::thread reader([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    close(fd);
  });
  in.wait_seconds = 30;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(import_csv(in), 0);
  reader.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: waiting for DB.DBS, in use by another program\n");
  EXPECT_EQ(dir.read("DB.DBS"), "aabb");
  // A writer (the program adding records) is waited for as a reader is, by
  // writers and readers alike, and given up on after --wait.
  fd = open("DB.DBS", O_RDWR);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  in.wait_seconds = 2;
  out.wait_seconds = 2;
  QuickClock quick(file_system());
  set_file_system(&quick);
  for (auto run : {std::function<int()>([&] { return import_csv(in); }),
                   std::function<int()>([&] { return export_csv(out); })}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "quartole-csv: waiting for DB.DBS, in use by another program\n"
              "quartole-csv: DB.DBS is in use by another program; gave up after 2 seconds\n");
  }
  set_file_system(nullptr);
  EXPECT_EQ(dir.read("DB.DBS"), "aabb");
  EXPECT_NE(access("DB.IMP", F_OK), 0);
  std::thread writer([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(fd);
  });
  in.wait_seconds = 30;
  EXPECT_EQ(import_csv(in), 0);
  writer.join();
  EXPECT_EQ(dir.read("DB.DBS"), "aabbbb");
  EXPECT_NE(access("DB.IMP", F_OK), 0);
}

// A CSV headed as the fields were typed on the screen's Create, letters
// the screen does not take among them (it rings and keeps the rest),
// imports into the database it made, and create makes the same names.
TEST_F(CsvCommandsTest, HeadersTypedAsOnTheScreenNameItsFields) {
  InLocale utf8("C.UTF-8");
  type("\rscreen\rstra");
  press(character_key(U'\u00df'));  // ß
  type("e\r5\ra");
  press(character_key(U'\u00f1'));  // ñ
  type("o\r4\r\r");
  create_database();
  EXPECT_EQ(fs.get("SCREEN.FLD"), definition_bytes({{"STRAE", 5}, {"AO", 4}}));
  fs.put("in.csv",
         "Stra\xc3\x9f"
         "e,A\xc3\xb1o\nmain,1999\n");
  ASSERT_EQ(import_csv(options("screen", "in.csv")), 0);
  EXPECT_EQ(fs.get("SCREEN.DBS"), "main 1999");
  ASSERT_EQ(create_from_csv(options("tool", "in.csv")), 0);
  EXPECT_EQ(fs.get("TOOL.FLD"), definition_bytes({{"STRAE", 4}, {"AO", 4}}));
  // A header that keeps no letter, or two that make one name, is refused
  // naming what gives the names.
  fs.put("none.csv", "\xc3\xb1,b\nx,y\n");
  fs.put("twice.csv", "A\xc3\xb1o,ao\nx,y\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(create_from_csv(options("none", "none.csv")), 1);
  EXPECT_EQ(create_from_csv(options("twice", "twice.csv")), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: none.csv:1: column '\xc3\xb1': not a field name (--names gives the "
            "fields names)\n"
            "quartole-csv: twice.csv:1: columns 'A\xc3\xb1o' and 'ao' both make the field AO "
            "(--names gives the fields names)\n");
}

// A database's name keeps what the menu takes of the letters: one typed
// on the screen is found by the same letters on the command line, create
// says the name it made of them, and one made before by the bytes given
// is found by those still.
TEST_F(CsvCommandsTest, DatabaseNamesAsTheMenuTakesThem) {
  InLocale utf8("C.UTF-8");
  type("\rstra");
  press(character_key(U'\u00df'));  // ß
  type("e\rname\r4\r\r");
  create_database();
  ASSERT_EQ(fs.get("STRAE.FLD"), definition_bytes({{"NAME", 4}}));
  fs.put("in.csv", "name\nann\n");
  ASSERT_EQ(import_csv(options("Stra\xc3\x9f"
                               "e",
                               "in.csv")),
            0);
  EXPECT_EQ(fs.get("STRAE.DBS"), "ann ");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(create_from_csv(options("gr\xc3\xb6\xc3\x9f"
                                    "e",
                                    "in.csv")),
            0);
  EXPECT_EQ(fs.get("GRE.DBS"), "ann");
  make_database("\xc3\x96L", {{"NAME", 4}}, "bo  ");  // made before the rule
  CsvOptions out = options("\xc3\x96l");
  out.output = "old.csv";
  EXPECT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("old.csv"), "NAME\r\nbo\r\n");
  EXPECT_EQ(export_csv(options("\xc3\xb1")), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: the database gr\xc3\xb6\xc3\x9f"
            "e names is GRE: a name keeps printable ASCII only, as the menu does\n"
            "quartole-csv: '\xc3\xb1' is not a database name (1 to 10 printable ASCII "
            "characters, no '/'; a letter beyond ASCII is left out, as the menu takes none)\n");
}

// The files create writes are those Create database writes for the same
// fields, and the rows are the records Add would append.
TEST_F(CsvCommandsTest, CreateWritesWhatCreateDatabaseWrites) {
  type("\rscreen\rname\r3\rlast_name\r11\r\r");
  create_database();
  // A header's spaces become '_', so that the name reads back as itself.
  fs.put("in.csv", "name,last name\nann,jones-smith\nbo,\n");
  ASSERT_EQ(create_from_csv(options("tool", "in.csv")), 0);
  EXPECT_EQ(fs.get("TOOL.FLD"), fs.get("SCREEN.FLD"));
  EXPECT_EQ(fs.get("TOOL.DBS"),
            "annjones-smith"
            "bo            ");
  // It makes new databases only, and checks before it writes.
  EXPECT_EQ(create_from_csv(options("tool", "in.csv")), 1);
  fs.put("wide.csv", "a\n" + std::string(61, 'x') + "\n");
  EXPECT_EQ(create_from_csv(options("wide", "wide.csv")), 1);
  fs.put("same.csv", "last name,Last  Name\n");  // both LAST_NAME
  EXPECT_EQ(create_from_csv(options("same", "same.csv")), 1);
  EXPECT_FALSE(fs.exists("WIDE.FLD") || fs.exists("WIDE.DBS") || fs.exists("SAME.FLD"));
  fs.put("empty.csv", "n\n");
  ASSERT_EQ(create_from_csv(options("empty", "empty.csv")), 0);
  EXPECT_EQ(fs.get("EMPTY.FLD"), definition_bytes({{"N", 1}}));
  EXPECT_EQ(fs.get("EMPTY.DBS"), "");
}

// Check says what the database is and what is wrong with it, with status
// 1 where anything is, and changes nothing.
TEST_F(CsvCommandsTest, CheckSaysWhatIsWrong) {
  make_database("OK", {{"N", 2}}, "aabb");
  make_database("ODD", {{"N", 2}},
                std::string("aa\x01"
                            "bccd",
                            7));
  fs.put("BAD.FLD", std::string("\x0b\x00\x00", 3));
  make_database("NONE0", {}, "");
  struct Case {
    const char* name;
    int status;
    const char* said;    // on standard output
    const char* errors;  // on standard error
  } cases[] = {
      {"ok", 0,
       "OK.FLD: 1 field\n  N                2\n"
       "code page CP437, from the default, there being no OK.CPG\n"
       "OK.DBS: 2 records of 2 bytes\n",
       ""},
      {"odd", 1,
       "ODD.FLD: 1 field\n  N                2\n"
       "code page CP437, from the default, there being no ODD.CPG\n"
       "ODD.DBS: 3 records of 2 bytes\n"
       "ODD.DBS: 1 byte of an incomplete last record\n"
       "ODD.DBS: 1 record holds control bytes: 2\n",
       ""},
      {"bad", 1, "", "quartole-csv: BAD.FLD is malformed: a field count of 11, not 0 to 10\n"},
      {"none0", 0,
       "NONE0.FLD: 0 fields\n"
       "code page CP437, from the default, there being no NONE0.CPG\n"
       "NONE0.DBS: 0 bytes, and no fields to make records of\n",
       ""},
      {"none", 1, "", "quartole-csv: cannot open NONE.FLD: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(check_database(options(c.name)), c.status);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.errors);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.said);
  }
  EXPECT_EQ(fs.get("ODD.DBS"), std::string("aa\x01"
                                           "bccd",
                                           7));
}

// A create replaces whatever the name had beside it: a journal of a
// database that is gone never acts on the new one, a file written beside
// by a writer that is gone goes, and the new database opens whole.
TEST_F(CsvCommandsTest, CreateInheritsNothingBesideTheName) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("in.csv", "NAME\nann\nbob\ncy\ndi\ned\n");
  // What each kind looks like when a writer of an older T was killed.
  MemFileSystem scratch;
  set_file_system(&scratch);
  const Database old("T", {{"NAME", 3}});  // as wide as the new one will be
  scratch.put("T.DBS", "aaabbb");
  // Each begun alone, as a writer begins one only where none is.
  std::map<std::string, std::string> journals;
  for (const char* journal : {"T.APJ", "T.RPJ", "T.CRJ"}) {
    std::unique_ptr<File> records = opened(scratch.open("T.DBS", OpenMode::ReadWrite));
    const std::string name = journal;
    ASSERT_TRUE((name == "T.APJ"   ? begin_append(old, *records)
                 : name == "T.RPJ" ? begin_replace(old, 2)
                                   : begin_create(old, 2))
                    .is_ok());
    journals[name] = scratch.get(name);
    ASSERT_TRUE(scratch.remove(name).is_ok());
  }
  set_file_system(nullptr);
  const std::vector<std::pair<std::string, std::string>> planted = {
      {"T.APJ", journals["T.APJ"]}, {"T.RPJ", journals["T.RPJ"]}, {"T.CRJ", journals["T.CRJ"]},
      {"T.SRJ", "QJR1S"},           {"T.IMP", "zzzzzz"},          {"T.NEW", "zzzzzzzzzz"},
      {"T.FLD.part", "junk"},       {"T.SRT", "zzzzzz"},
  };
  for (const auto& [name, bytes] : planted) {
    SCOPED_TRACE(name);
    ASSERT_EQ(std::system("rm -f T.*"), 0);
    dir.write(name, bytes);
    EXPECT_EQ(create_from_csv(options("t", "in.csv")), 0);
    for (const auto& [other, unused] : planted) {
      EXPECT_NE(access(other.c_str(), F_OK), 0) << other;
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(check_database(options("t")), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("T.DBS: 5 records"), std::string::npos);
    EXPECT_EQ(dir.read("T.DBS"), "annbobcy di ed ");
  }
  // A symbolic link under any of those names, to a file elsewhere or to
  // nothing, is no writer's to follow or take away: create refuses, naming
  // it, and makes nothing, the link and what it leads to untouched.
  dir.write_outside();
  for (const auto& [name, unused] : planted)
    for (const char* target : {"outside", "nowhere"}) {
      SCOPED_TRACE(name + " a link to " + target);
      ASSERT_EQ(std::system("rm -f T.*"), 0);
      ASSERT_EQ(symlink(target, name.c_str()), 0);
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(create_from_csv(options("t", "in.csv")), 1);
      const std::string said = ::testing::internal::GetCapturedStderr();
      EXPECT_NE(said.find(name), std::string::npos) << said;
      EXPECT_NE(said.find("a link, which is never followed\n"), std::string::npos) << said;
      char led_to[16] = {};
      EXPECT_EQ(readlink(name.c_str(), led_to, sizeof led_to - 1),
                static_cast<ssize_t>(strlen(target)));
      EXPECT_STREQ(led_to, target);
      EXPECT_NE(access("T.FLD", F_OK), 0);
      EXPECT_NE(access("T.DBS", F_OK), 0);
      dir.expect_outside_untouched();
    }
}

// Nothing beside a database is used through a hard link: a journal's
// NAME.IMP, NAME.CPG or a leftover with another name elsewhere is refused,
// its other file untouched, and a file's line quoted in a message is
// escaped, never let act on the terminal.
TEST_F(CsvCommandsTest, HardLinksBesideAreRefusedAndTheirTextEscaped) {
  TempDir dir;
  set_file_system(nullptr);
  auto fresh = [&] {
    ASSERT_EQ(std::system("rm -f T.* elsewhere"), 0);
    dir.write("T.FLD", definition_bytes({{"N", 2}}));
    dir.write("T.DBS", "aabb");
    dir.write("rows.csv", "N\ncc\n");
  };
  // A replacement's records hard-linked to a file elsewhere.
  fresh();
  dir.write("elsewhere", "zzzz");
  ASSERT_EQ(link("elsewhere", "T.IMP"), 0);
  {
    MemFileSystem scratch;
    set_file_system(&scratch);
    ASSERT_TRUE(begin_replace(Database("T", {{"N", 2}}), 2).is_ok());
    set_file_system(nullptr);
    dir.write("T.RPJ", scratch.get("T.RPJ"));
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(import_csv(options("t", "rows.csv")), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("T.RPJ"), std::string::npos);
  EXPECT_EQ(dir.read("T.DBS"), "aabb");
  EXPECT_EQ(dir.read("elsewhere"), "zzzz");
  // A NAME.IMP hard-linked: never taken over nor removed; an append needs
  // no such name, a replacement is refused naming it.
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "append");
    fresh();
    dir.write("elsewhere", "zzzz");
    ASSERT_EQ(link("elsewhere", "T.IMP"), 0);
    CsvOptions o = options("t", "rows.csv");
    o.replace = replace;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(import_csv(o), replace ? 1 : 0);
    const std::string told = ::testing::internal::GetCapturedStderr();
    if (replace) {
      EXPECT_NE(told.find("T.IMP: a hard link"), std::string::npos) << told;
    }
    EXPECT_EQ(dir.read("T.DBS"), replace ? "aabb" : "aabbcc");
    EXPECT_EQ(dir.read("elsewhere"), "zzzz");
    EXPECT_EQ(dir.read("T.IMP"), "zzzz");
  }
  // NAME.CPG hard-linked to another file: its line is never read.
  fresh();
  dir.write("elsewhere", "\x1b]0;PWNED\x07\x1b[2J\n");
  ASSERT_EQ(link("elsewhere", "T.CPG"), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(check_database(options("t")), 1);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("T.CPG: a hard link"), std::string::npos) << said;
  EXPECT_EQ(said.find('\x1b'), std::string::npos);
  // Its own NAME.CPG with control bytes in its line: said escaped.
  fresh();
  dir.write("T.CPG", "\x1b]0;PWNED\x07\x1b[2J\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(export_csv(options("t")), 1);
  said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
  EXPECT_NE(said.find("\\x1b]0;PWNED\\x07"), std::string::npos) << said;
}

// check says what it settled of what a killed writer left, and that is
// nothing wrong with the database.
TEST_F(CsvCommandsTest, CheckSaysWhatItSettled) {
  make_database("DB", {{"N", 2}}, "aabb");
  std::unique_ptr<File> records = opened(fs.open("DB.DBS", OpenMode::ReadWrite));
  ASSERT_TRUE(begin_append(Database("DB", {{"N", 2}}), *records).is_ok());
  ASSERT_TRUE(records->seek_end().is_ok());
  ASSERT_TRUE(records->write("c", 1).is_ok());
  records.reset();
  fs.put("DB.IMP", "zz");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(check_database(options("db")), 0);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(said.substr(0, said.find("DB.FLD")),
            "DB.APJ: an append its writer left undone\n"
            "DB.IMP: left by a writer that is gone, removed\n");
  EXPECT_EQ(fs.get("DB.DBS"), "aabb");
}

// With no journal to settle, check removes nothing beside the database,
// being a reader, but names each file a writer left there, and what comes
// of it: a sort's copy its killed writer left, a file a writer at work
// holds, a link no writer takes away.
TEST_F(CsvCommandsTest, CheckNamesWhatWritersLeftBeside) {
  make_database("DB", {{"N", 2}}, "aabb");
  fs.put("DB.SRT", "bbaa");
  fs.put("DB.NEW", "");
  std::unique_ptr<File> at_work = opened(fs.open("DB.NEW", OpenMode::ReadWrite));
  ASSERT_TRUE(at_work->lock(true).is_ok());
  fs.put("DB.IMP", "zz");
  fs.links.insert("DB.IMP");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(check_database(options("db")), 0);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("DB.IMP: a link, which is never followed; a writer that needs the name "
                      "refuses while it is there\n"
                      "DB.NEW: being written by another program at work on the database\n"
                      "DB.SRT: left by a writer that is gone (4 bytes); the next writer removes "
                      "it\n"),
            std::string::npos)
      << said;
  EXPECT_TRUE(fs.exists("DB.SRT") && fs.exists("DB.NEW") && fs.exists("DB.IMP"));
}

// A rename a crash cut short on a file system whose renames are not atomic
// leaves a file written beside as a second name of the record file: check
// says so, and the next writer takes the name away, the records kept,
// rather than refuse the name for ever.
TEST_F(CsvCommandsTest, ASecondNameOfTheRecordFileIsSettled) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("DB.FLD", definition_bytes({{"NAME", 3}}));
  dir.write("DB.DBS", "annbob");
  ASSERT_EQ(link("DB.DBS", "DB.IMP"), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(check_database(options("db")), 0);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("DB.IMP: a second name of DB.DBS, left by a rename a crash cut short; the "
                      "next writer removes it\n"),
            std::string::npos)
      << said;
  // delete writes its records under that very name.
  CsvOptions remove = options("db");
  remove.where = {"NAME EQ bob"};
  EXPECT_EQ(delete_records(remove), 0);
  EXPECT_EQ(dir.read("DB.DBS"), "ann");
  EXPECT_NE(access("DB.IMP", F_OK), 0);
  set_file_system(&fs);
}

// A reader that finds a killed writer's journal settles it first, under
// the writers' lock; where the record file cannot be opened to write, it
// says so and reads nothing, the journal left for one who can.
TEST_F(CsvCommandsTest, AReaderThatCannotSettleAJournalSaysSo) {
  make_database("DB", {{"N", 2}}, "aabb");
  {
    std::unique_ptr<File> records = opened(fs.open("DB.DBS", OpenMode::ReadWrite));
    ASSERT_TRUE(begin_append(Database("DB", {{"N", 2}}), *records).is_ok());
  }
  fs.put("DB.DBS", "aabbc");  // the killed append's first byte
  fs.files["DB.DBS"]->read_only = true;
  const std::string journal = fs.get("DB.APJ");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = export_csv(options("db"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said,
            "quartole-csv: DB.DBS: cannot be opened to settle what is beside it: Permission "
            "denied\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(fs.get("DB.DBS"), "aabbc");
  EXPECT_EQ(fs.get("DB.APJ"), journal);
}

// A journal that cannot be settled stops every command, check among them
// (status 1, naming it), whatever else is beside it: a creation's journal
// beside a NAME.NEW nobody can read does not hide the others.
TEST_F(CsvCommandsTest, AJournalThatCannotBeSettledStopsEveryCommand) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("T.FLD", definition_bytes({{"N", 2}}));
  dir.write("T.DBS", "aabb");
  dir.write("T.SRJ", "notes\n");
  dir.write("rows.csv", "N\ncc\n");
  for (int unreadable_new = 0; unreadable_new < 2; unreadable_new++) {
    if (unreadable_new) {
      dir.write("T.CRJ", "QJR1");
      dir.write("T.NEW", "xx");
      ASSERT_EQ(chmod("T.NEW", 0), 0);
    }
    CsvOptions remove = options("t");
    remove.where = {"N EQ aa"};
    for (auto run : {std::function<int()>([&] { return check_database(options("t")); }),
                     std::function<int()>([&] { return export_csv(options("t")); }),
                     std::function<int()>([&] { return import_csv(options("t", "rows.csv")); }),
                     std::function<int()>([&] { return delete_records(remove); })}) {
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(run(), 1);
      ::testing::internal::GetCapturedStdout();
      const std::string said = ::testing::internal::GetCapturedStderr();
      EXPECT_TRUE(said.find("T.SRJ") != std::string::npos ||
                  (unreadable_new && said.find("T.NEW") != std::string::npos))
          << said;
      EXPECT_EQ(dir.read("T.DBS"), "aabb");
      EXPECT_EQ(dir.read("T.SRJ"), "notes\n");
    }
  }
  chmod("T.NEW", 0644);
}

// Every command with every fault at each call: it ends with status 0 and
// its whole work done, or status 1 and a message; the database is byte for
// byte as before or wholly as after, and nothing is left beside it.
TEST_F(CsvCommandsTest, EveryCommandSurvivesEveryFault) {
  struct Command {
    const char* what;
    std::function<int(const CsvOptions&)> run;
    CsvOptions options;
    bool copies = false;            // no nameless file can be named: NAME.IMP is a copy
    const char* records = nullptr;  // DB.DBS once it is done, where given
    bool after_delete = false;      // run on what the delete below leaves and keeps
  };
  CsvOptions export_to_file;
  export_to_file.name = "db";
  export_to_file.output = "out.csv";
  CsvOptions replace;
  replace.name = "db";
  replace.input = "in.csv";
  replace.replace = true;
  CsvOptions remove = options("db");
  remove.where = {"CITY EQ osl"};
  // An editor below the faults, as a person's is: bob becomes rob.
  auto edit = [&](const CsvOptions& o) {
    return edit_csv_with(o, [&](const std::string& file) {
      std::string text = fs.get(file);
      if (size_t at = text.find("bob"); at != std::string::npos) text.replace(at, 3, "rob");
      fs.put(file, text);
      return Status();
    });
  };
  const Command commands[] = {
      {"export", export_csv, export_to_file},
      {"import", import_csv, options("db", "in.csv")},
      {"import --replace", import_csv, replace, false, "cy   nycdi   lim"},
      {"create", create_from_csv, options("new", "in.csv")},
      {"check", check_database, options("db")},
      {"delete", delete_records, remove, false, "ann  rom"},
      {"import --replace, copied into NAME.IMP", import_csv, replace, true, "cy   nycdi   lim"},
      {"delete, copied into NAME.IMP", delete_records, remove, true, "ann  rom"},
      {"edit", edit, options("db"), false, "ann  romrob  osl"},
      {"edit, copied into NAME.IMP", edit, options("db"), true, "ann  romrob  osl"},
      {"undo of a delete", undo_change, options("db"), false, "ann  rombob  osl", true},
      {"undo of a delete, copied into NAME.IMP", undo_change, options("db"), true,
       "ann  rombob  osl", true},
  };
  const Command* now_running = nullptr;
  auto start = [&] {
    fs.files.clear();
    make_database("DB", {{"NAME", 5}, {"CITY", 3}},
                  "ann  rom"
                  "bob  osl");
    fs.put("in.csv", "name,city\ncy,nyc\ndi,lim\n");
    fs.put("out.csv", "old export\n");
    if (now_running && now_running->after_delete) {
      ::testing::internal::CaptureStdout();
      ASSERT_EQ(delete_records(remove), 0);
      ::testing::internal::GetCapturedStdout();
    }
  };
  auto files = [&] {
    std::map<std::string, std::string> all;
    for (auto& [name, data] : fs.files) all[name] = data->bytes;
    describe_kept(all);
    return all;
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.what);
    fs.names_nameless = !c.copies;
    now_running = &c;
    start();
    const auto before = files();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(c.run(c.options), 0);
    ::testing::internal::GetCapturedStdout();
    const auto after = files();
    if (c.records) {
      EXPECT_EQ(fs.get("DB.DBS"), c.records);
    }
    int status = 0;
    std::string said;
    long injected = sweep_faults({
        .kinds = ALL_FAULTS,
        .reset = start,
        .run =
            [&] {
              ::testing::internal::CaptureStdout();
              ::testing::internal::CaptureStderr();
              status = c.run(c.options);
              said = ::testing::internal::GetCapturedStderr();
              ::testing::internal::GetCapturedStdout();
            },
        .check =
            [&](Fault kind, long) {
              auto now = files();
              // A change its journal guards is whole once the next opener
              // has finished it, as the command says.
              if (said.find("the next opener finishes") != std::string::npos) {
                Result<Database> db = load_database("db");
                ASSERT_TRUE(db.is_ok()) << db.status().message();
                ASSERT_TRUE(open_to_write(*db).is_ok());
                now = files();
              }
              // The edit's own file, kept where it holds the person's work,
              // is named.
              for (auto it = now.begin(); it != now.end();)
                if (it->first.find("/quartole-edit-") != std::string::npos) {
                  EXPECT_NE(said.find(it->first), std::string::npos) << said;
                  it = now.erase(it);
                } else {
                  ++it;
                }
              // A side file that could not be removed is named, and stays.
              for (const char* side : {"DB.IMP", "NEW.IMP", "NEW.FLD.part", "out.csv.part",
                                       "DB.APJ", "DB.RPJ", "NEW.CRJ", "DB.UN0", "DB.UN1", "DB.UNJ"})
                if (kind == Fault::RemoveFails && said.find(side) != std::string::npos)
                  now.erase(side);
              EXPECT_TRUE(status == 0 || status == 1) << status;
              if (status == 0) {
                EXPECT_EQ(now, after);
              } else {
                EXPECT_NE(said, "");
                EXPECT_TRUE(now == before || now == after) << said;
              }
              EXPECT_EQ(fs.open_count, 0);
            },
    });
    EXPECT_GT(injected, 3);
  }
}

// CSV is UTF-8 unless --encoding says otherwise; the records hold their
// code page's bytes. Every byte CP437 defines goes out and comes back.
TEST_F(CsvCommandsTest, CharactersToAndFromTheCodePage) {
  InLocale utf8("C.UTF-8");
  std::string records;
  for (int b = 128; b < 256; b++) records += std::string(1, static_cast<char>(b)) + "x";
  make_database("DB", {{"A", 1}, {"B", 1}}, records);
  make_database("COPY", {{"A", 1}, {"B", 1}});
  CsvOptions out = options("db");
  out.output = "db.csv";
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_NE(fs.get("db.csv").find("\r\nü,x\r\n"), std::string::npos);  // 0x81
  EXPECT_NE(fs.get("db.csv").find("\r\n■,x\r\n"), std::string::npos);  // 0xFE
  CsvOptions in = options("copy", "db.csv");
  in.replace = true;
  ASSERT_EQ(import_csv(in), 0);
  EXPECT_EQ(fs.get("COPY.DBS"), records);

  // The same in CP1252 text: ü is 0xFC there; a box character it lacks
  // cannot go out, and says which record and field.
  make_database("P", {{"NAME", 6}}, "M\x81ller");
  CsvOptions latin = options("p");
  latin.output = "p.csv";
  latin.encoding = "CP1252";
  ASSERT_EQ(export_csv(latin), 0);
  EXPECT_EQ(fs.get("p.csv"), "NAME\r\nM\xfcller\r\n");
  fs.put("in1252.csv", "NAME\nZ\xfcri\n");
  CsvOptions import_latin = options("p", "in1252.csv");
  import_latin.encoding = "CP1252";
  ASSERT_EQ(import_csv(import_latin), 0);
  EXPECT_EQ(fs.get("P.DBS"), "M\x81llerZ\x81ri  ");
  make_database("BOX", {{"B", 1}}, "\xc4");
  CsvOptions box = options("box");
  box.output = "box.csv";
  box.encoding = "CP1252";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(export_csv(box), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: BOX.DBS: record 1, field B: '─' cannot be written in CP1252\n");
  EXPECT_FALSE(fs.exists("box.csv"));
}

// A character the code page lacks is an error naming its line, field and
// the character; nothing is written.
TEST_F(CsvCommandsTest, ACharacterTheCodePageLacksIsRefused) {
  InLocale utf8("C.UTF-8");
  make_database("PEOPLE", {{"NAME", 6}, {"CITY", 6}}, "ann   oslo  ");
  fs.put("people.csv",
         "name,city\nbo,Z\xc3\xbcrich\ncy,\xc5\x81\xc3\xb3"
         "d\xc5\xba\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(import_csv(options("people", "people.csv")), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: people.csv:3: field CITY: 'Ł' is not in code page CP437\n");
  EXPECT_EQ(fs.get("PEOPLE.DBS"), "ann   oslo  ");
}

// create --codepage makes the database in that code page and says so in
// NAME.CPG; QUARTOLE_CODEPAGE does the same; with neither there is no
// NAME.CPG.
TEST_F(CsvCommandsTest, CreateInACodePage) {
  fs.put("in.csv", "city\nZ\xc3\xbcrich\n");
  CsvOptions latin = options("latin", "in.csv");
  latin.codepage = "ISO-8859-15";
  ASSERT_EQ(create_from_csv(latin), 0);
  EXPECT_EQ(fs.get("LATIN.CPG"), "ISO-8859-15\n");
  EXPECT_EQ(fs.get("LATIN.DBS"), "Z\xfcrich");
  setenv("QUARTOLE_CODEPAGE", "CP850", 1);
  ASSERT_EQ(create_from_csv(options("env", "in.csv")), 0);
  unsetenv("QUARTOLE_CODEPAGE");
  EXPECT_EQ(fs.get("ENV.CPG"), "CP850\n");
  EXPECT_EQ(fs.get("ENV.DBS"), "Z\x81rich");
  ASSERT_EQ(create_from_csv(options("plain", "in.csv")), 0);
  EXPECT_FALSE(fs.exists("PLAIN.CPG"));
  EXPECT_EQ(fs.get("PLAIN.DBS"), "Z\x81rich");
}

// check names the code page and the records whose bytes it does not
// define; a NAME.CPG or QUARTOLE_CODEPAGE naming no code page is refused by
// every command.
TEST_F(CsvCommandsTest, CheckJudgesBytesByTheCodePage) {
  make_database("W", {{"N", 2}},
                "a\x81"
                "b\x82");
  fs.put("W.CPG", "CP1252\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(check_database(options("w")), 1);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("code page CP1252, from W.CPG\n"), std::string::npos) << said;
  EXPECT_NE(said.find("W.DBS: 1 record holds bytes that code page CP1252 does not define: 1\n"),
            std::string::npos)
      << said;
  fs.put("W.CPG", "CP437\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(check_database(options("w")), 0);
  ::testing::internal::GetCapturedStdout();

  fs.put("W.CPG", "UTF-8\n");
  fs.put("in.csv", "n\nzz\n");
  for (auto run : {export_csv, import_csv, check_database}) {
    CsvOptions o = options("w", "in.csv");
    if (run == export_csv) o.input.clear();
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run(o), 1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "quartole-csv: W.CPG: UTF-8 is not a single-byte character set\n");
  }
  fs.files.erase("W.CPG");
  setenv("QUARTOLE_CODEPAGE", "NO-SUCH-SET", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(check_database(options("w")), 1);
  EXPECT_EQ(create_from_csv(options("new", "in.csv")), 1);
  unsetenv("QUARTOLE_CODEPAGE");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: QUARTOLE_CODEPAGE: 'NO-SUCH-SET' names no character set known here\n"
            "quartole-csv: QUARTOLE_CODEPAGE: 'NO-SUCH-SET' names no character set known here\n");
  EXPECT_FALSE(fs.exists("NEW.FLD"));
  EXPECT_EQ(fs.get("W.DBS"),
            "a\x81"
            "b\x82");
}

// Killed outright before any one of its file operations, an import, a
// create, a delete or an export leaves, once the next writer has settled
// what it left, the database (and the export's file) as it was or wholly as
// it was to be, and nothing beside it.
// edit, its editor (a person's, not the command) making ann amy.
static int edit_ann_to_amy(const CsvOptions& o) {
  return edit_csv_with(o, [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string rows = text.str();
    if (size_t at = rows.find("ann"); at != std::string::npos) rows.replace(at, 3, "amy");
    std::ofstream(file, std::ios::binary) << rows;
    return Status();
  });
}

// The kill sweeps, a test for each way a writer may be cut short.
class CsvCommandsKillTest : public CsvCommandsTest, public CrashTest {};
INSTANTIATE_EVERY_CRASH(CsvCommandsKillTest);

TEST_P(CsvCommandsKillTest, KilledAtAnyMomentLeavesTheDatabaseWhole) {
  TempDir dir;
  set_file_system(nullptr);
  // The edit's file in the test's own folder, where no kill leaves it
  // behind.
  InEnvironment tmpdir("TMPDIR", dir.path.c_str());
  std::string rows = "name,city\n";
  // More than one block of records, so that an append takes several writes.
  for (int i = 0; i < 20000; i++)
    rows += "n" + std::to_string(i) + ",c" + std::to_string(i % 97) + "\n";
  CsvOptions replace = options("db", "in.csv");
  replace.replace = true;
  CsvOptions remove = options("db");
  remove.where = {"NAME EQ ann"};
  CsvOptions to_file = options("db");
  to_file.output = "out.csv";
  CsvOptions sort = options("db");
  sort.keys = {"city", "name:d"};
  // For the sort, records out of order, every one of them a write in place.
  std::string unsorted;
  for (int i = 0; i < 300; i++) {
    char record[11];
    std::snprintf(record, sizeof record, "n%05dc%03d", (i * 7919) % 300, i % 23);
    unsorted += record;
  }
  struct Case {
    const char* what;
    CsvOptions options;
    bool hard_link;
    int (*run)(const CsvOptions&);
    int (*change)(const CsvOptions&) = nullptr;  // run first, for undo to undo
    CsvOptions change_options = {};
  } cases[] = {
      {"append", options("db", "in.csv"), false, import_csv},
      {"replace", replace, false, import_csv},
      {"replace a hard-linked file", replace, true, import_csv},
      {"create", options("new", "in.csv"), false, create_from_csv},
      {"delete", remove, false, delete_records},
      {"delete in a hard-linked file", remove, true, delete_records},
      {"export to a file", to_file, false, export_csv},
      {"sort", sort, false, sort_records_of},
      {"sort in a hard-linked file", sort, true, sort_records_of},
      {"edit", options("db"), false, edit_ann_to_amy},
      {"edit of a hard-linked file", options("db"), true, edit_ann_to_amy},
      {"undo of a replace", options("db"), false, undo_change, import_csv, replace},
      {"undo of an append", options("db"), false, undo_change, import_csv, options("db", "in.csv")},
      {"undo of a sort", options("db"), false, undo_change, sort_records_of, sort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reset = [&] {
      ASSERT_EQ(std::system("rm -f ./*.*"), 0);
      dir.write("DB.FLD", definition_bytes({{"NAME", 6}, {"CITY", 4}}));
      // And a stray byte, but for the export, which refuses to leave one out.
      dir.write("DB.DBS", c.run == sort_records_of || c.change == sort_records_of ? unsorted
                          : c.run == export_csv ? "ann   romebo    oslo"
                                                : "ann   romebo    osl");
      if (c.hard_link) {
        ASSERT_EQ(link("DB.DBS", "OTHER.DBS"), 0);
      }
      dir.write("in.csv", rows);
      if (c.change) {
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(c.change(c.change_options), 0);
        ::testing::internal::GetCapturedStdout();
      }
    };
    reset();
    const auto before = folder_after_recovery(c.run == create_from_csv ? "NEW" : "DB");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(c.run(c.options), 0);
    const auto after = folder_after_recovery(c.run == create_from_csv ? "NEW" : "DB");
    long killed = sweep_kills(
        {
            .reset = reset,
            .run = [&] { return c.run(c.options); },
            .check =
                [&](bool) {
                  auto now = folder_after_recovery(c.run == create_from_csv ? "NEW" : "DB");
                  // An export killed outright leaves its text cut short beside
                  // its output, which the next export to that name takes away.
                  if (c.run == export_csv) now.erase("out.csv.part");
                  EXPECT_TRUE(now == before || now == after);
                  if (c.hard_link) {
                    EXPECT_EQ(dir.read("OTHER.DBS"), dir.read("DB.DBS"));  // still one file
                  }
                },
        },
        GetParam());
    ::testing::internal::GetCapturedStderr();
    EXPECT_GE(killed, 5);  // each write, sync, rename and journal, and more
  }
}

// What a killed writer left, settled by check, which is killed in its turn
// at every operation and every way the sweeps cut the power: the next
// opener still finds the database as it was or as the writer made it. The
// states are an append's and a replacement's over a linked record file,
// each killed at every operation that leaves its journal beside.
TEST_P(CsvCommandsKillTest, ACheckKilledWhileItSettlesLeavesTheDatabaseWhole) {
  TempDir dir;
  set_file_system(nullptr);
  std::string rows = "name\n";
  for (int i = 0; i < 3000; i++) rows += "n" + std::to_string(i) + "\n";
  CsvOptions replace = options("db", "in.csv");
  replace.replace = true;
  for (const CsvOptions& change : {options("db", "in.csv"), replace}) {
    SCOPED_TRACE(change.replace ? "replace" : "append");
    auto start = [&] {
      ASSERT_EQ(std::system("rm -f ./*.*"), 0);
      dir.write("DB.FLD", definition_bytes({{"NAME", 6}}));
      dir.write("DB.DBS", "ann   bob   ");
      ASSERT_EQ(link("DB.DBS", "OTHER.DBS"), 0);
      dir.write("in.csv", rows);
    };
    start();
    const auto before = folder_after_recovery("DB");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(import_csv(change), 0);
    const auto after = folder_after_recovery("DB");
    long hot = 0;
    for (long at = 1;; at++) {
      // The writer killed outright there, every byte it wrote kept.
      auto left = [&] {
        start();
        const pid_t child = fork();
        if (child == 0) {
          KillingFileSystem killing(at, true, false, false);
          set_file_system(&killing);
          _exit(import_csv(change));
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 9;
      };
      if (!left()) break;
      if (access("DB.APJ", F_OK) != 0 && access("DB.RPJ", F_OK) != 0) continue;
      hot++;
      SCOPED_TRACE("the writer killed at operation " + std::to_string(at));
      const long killed =
          sweep_kills({
                          .reset = [&] { left(); },
                          .run = [&] { return check_database(options("db")) == 0 ? 0 : 1; },
                          .check =
                              [&](bool) {
                                const auto now = folder_after_recovery("DB");
                                EXPECT_TRUE(now == before || now == after);
                              },
                      },
                      GetParam());
      EXPECT_GT(killed, 0);
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_GE(hot, 2);
  }
  set_file_system(&fs);
}

class SettlingFaultTest : public CsvCommandsTest, public ::testing::WithParamInterface<int> {};
static std::string journal_named(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"Append", "LinkedReplace", "LinkedSort"};
  return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(EveryJournal, SettlingFaultTest, ::testing::Values(0, 1, 2),
                         journal_named);

// What a killed writer left, settled by check with every fault in turn
// injected into the settling, at each call of its kind: whatever check
// says, the next opener finds the database as it was or as the writer made
// it, never between. The states are those an append, a replacement over a
// linked record file and a sort in place leave, killed at the first, the
// middle and the last operation that leaves their journal beside.
TEST_P(SettlingFaultTest, FaultsWhileASettlingLeaveTheDatabaseWhole) {
  TempDir dir;
  set_file_system(nullptr);
  std::string rows = "name\n";
  for (int i = 0; i < 3000; i++) rows += "n" + std::to_string((i * 7919) % 3000) + "\n";
  CsvOptions replace = options("db", "in.csv");
  replace.replace = true;
  CsvOptions sort = options("db");
  sort.keys = {"name"};
  struct Change {
    const char* what;
    int (*run)(const CsvOptions&);
    CsvOptions options;
    const char* journal;
  } changes[] = {
      {"append", import_csv, options("db", "in.csv"), "DB.APJ"},
      {"replace of a linked file", import_csv, replace, "DB.RPJ"},
      {"sort of a linked file", sort_records_of, sort, "DB.SRJ"},
  };
  {
    const Change& change = changes[GetParam()];
    auto start = [&] {
      ASSERT_EQ(std::system("rm -f ./*.*"), 0);
      dir.write("DB.FLD", definition_bytes({{"NAME", 6}}));
      std::string records;
      for (int i = 0; i < 1000; i++) {
        char record[7];
        std::snprintf(record, sizeof record, "r%05d", (i * 389) % 1000);
        records += record;
      }
      dir.write("DB.DBS", records);
      ASSERT_EQ(link("DB.DBS", "OTHER.DBS"), 0);
      dir.write("in.csv", rows);
    };
    start();
    const auto before = folder_after_recovery("DB");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int done = change.run(change.options);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(done, 0);
    const auto after = folder_after_recovery("DB");
    // The writer killed outright at operation at, every byte it wrote kept:
    // whether it was (not: it ran to its end first).
    auto killed_at = [&](long at) {
      start();
      const pid_t child = fork();
      if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        KillingFileSystem killing(at, true, false, false);
        set_file_system(&killing);
        _exit(change.run(change.options));
      }
      int status = 0;
      waitpid(child, &status, 0);
      return WIFEXITED(status) && WEXITSTATUS(status) == 9;
    };
    std::vector<long> hot;
    for (long at = 1; killed_at(at); at++)
      if (access(change.journal, F_OK) == 0) hot.push_back(at);
    ASSERT_FALSE(hot.empty());
    for (long at : {hot.front(), hot[hot.size() / 2], hot.back()}) {
      SCOPED_TRACE("the writer killed at operation " + std::to_string(at));
      const long injected = sweep_faults({
          .kinds = ALL_FAULTS,
          .reset = [&] { ASSERT_TRUE(killed_at(at)); },
          .run =
              [&] {
                ::testing::internal::CaptureStdout();
                ::testing::internal::CaptureStderr();
                check_database(options("db"));  // said or not, the disk is what counts
                ::testing::internal::GetCapturedStderr();
                ::testing::internal::GetCapturedStdout();
              },
          .check =
              [&](Fault, long) {
                const auto now = folder_after_recovery("DB");
                EXPECT_TRUE(now == before || now == after);
                EXPECT_EQ(dir.read("OTHER.DBS"), dir.read("DB.DBS"));  // still one file
              },
      });
      EXPECT_GT(injected, 5);
    }
  }
  set_file_system(&fs);
}

// An export goes where it is told without harm: never over a file of the
// database itself, however named; a plain file (or the one a link leads
// to, the link kept) replaced whole with its mode kept; a directory refused.
TEST_F(CsvCommandsTest, ExportNeverHarmsWhereItWrites) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("P.FLD", definition_bytes({{"N", 2}}));
  dir.write("P.DBS", "aabb");
  ASSERT_EQ(link("P.DBS", "ALIAS"), 0);
  ASSERT_EQ(mkdir("folder", 0700), 0);
  CsvOptions out = options("p");
  ::testing::internal::CaptureStderr();
  for (const char* own : {"P.DBS", "P.FLD", "./P.DBS", "ALIAS", "P.CPG", "folder"}) {
    out.output = own;
    EXPECT_EQ(export_csv(out), 1) << own;
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("quartole-csv: ALIAS is P.DBS, a file of the database itself\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("quartole-csv: cannot write the CSV to folder: it is a directory\n"),
            std::string::npos);
  EXPECT_EQ(dir.read("P.DBS"), "aabb");
  EXPECT_EQ(dir.read("P.FLD"), definition_bytes({{"N", 2}}));
  EXPECT_NE(access("P.CPG", F_OK), 0);

  dir.write("target.csv", "old");
  chmod("target.csv", 0600);
  ASSERT_EQ(symlink("target.csv", "link.csv"), 0);
  out.output = "link.csv";
  ASSERT_EQ(export_csv(out), 0);
  struct stat st;
  ASSERT_EQ(lstat("link.csv", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.read("target.csv"), "N\r\naa\r\nbb\r\n");
  ASSERT_EQ(stat("target.csv", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(access("target.csv.part", F_OK), 0);
}

// Standard output, and a device or FIFO written as it is, never replaced.
TEST_F(CsvCommandsTest, ExportToStandardOutputAndDevices) {
  make_database("P", {{"N", 2}}, "aabb");
  CsvOptions out = options("p");
  out.output = "-";
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.standard_output_bytes(), "N\r\naa\r\nbb\r\n");
  EXPECT_FALSE(fs.exists("-"));
  fs.kinds["/dev/sink"] = FileInfo::Kind::Other;
  out.output = "/dev/sink";
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("/dev/sink"), "N\r\naa\r\nbb\r\n");
  EXPECT_FALSE(fs.exists("/dev/sink.part"));
}

// Standard input (create NAME -) is read once, as a stream: its rows are
// kept.
TEST_F(CsvCommandsTest, CreateFromStandardInput) {
  fs.standard_input_bytes = "Name,City\nAnn,Oslo\n";
  ASSERT_EQ(create_from_csv(options("s", "-")), 0);
  EXPECT_EQ(fs.get("S.DBS"), "AnnOslo");
  fs.standard_input_bytes = "city,name\nRome,Bo\n";
  ASSERT_EQ(import_csv(options("s", "-")), 0);
  EXPECT_EQ(fs.get("S.DBS"),
            "AnnOslo"
            "Bo Rome");
}

// Export then import --replace gives back every record's bytes: a blank
// record of a one-field database, headers with spaces, and control bytes
// among them.
TEST_F(CsvCommandsTest, ExportThenReplaceIsTheIdentity) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> fields;
    std::string records;
  } cases[] = {
      {"a blank record of one field", {{"V", 1}}, "x y"},
      {"blank records of two fields", {{"A", 1}, {"B", 2}}, "a b      c  "},
      {"control bytes", {{"C", 3}}, std::string("\t\x00\x1a\r\n\x7f", 6) + "a\"b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_database("DB", c.fields, c.records);
    make_database("COPY", c.fields, "");
    CsvOptions out = options("db");
    out.output = "db.csv";
    ASSERT_EQ(export_csv(out), 0);
    CsvOptions in = options("copy", "db.csv");
    in.replace = true;
    ASSERT_EQ(import_csv(in), 0);
    EXPECT_EQ(fs.get("COPY.DBS"), c.records);
  }
  // Headers with spaces make names that read back as themselves, so that
  // the text create took is taken again.
  fs.put("people.csv", "Last Name,First  Name,abcdefghijklmnopqrstuvwxyz\nSmith,Ann,x\n");
  ASSERT_EQ(create_from_csv(options("people", "people.csv")), 0);
  Result<Database> db = load_database("people");
  ASSERT_TRUE(db.is_ok());
  EXPECT_EQ(db->field_defs()[0].name, "LAST_NAME");
  EXPECT_EQ(db->field_defs()[1].name, "FIRST_NAME");
  EXPECT_EQ(db->field_defs()[2].name, "ABCDEFGHIJKLMNO");
  ASSERT_EQ(import_csv(options("people", "people.csv")), 0);
  EXPECT_EQ(fs.get("PEOPLE.DBS"),
            "SmithAnnx"
            "SmithAnnx");
}

// Another separator for import, create and export alike; a header of one
// column with semicolons or tabs, where none was asked for, says so.
TEST_F(CsvCommandsTest, Separators) {
  fs.put("semi.csv", "Name;City\nAnn;Oslo\n");
  CsvOptions create = options("semi", "semi.csv");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(create_from_csv(create), 1);
  make_database("DB", {{"NAME", 4}, {"CITY", 6}});
  EXPECT_EQ(import_csv(options("db", "semi.csv")), 1);
  fs.put("tabs.csv", "Name\tCity\nBo\tRome\n");
  EXPECT_EQ(import_csv(options("db", "tabs.csv")), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: semi.csv:1: the header has no ',' but has ';': try -d ';'\n"
            "quartole-csv: semi.csv:1: column 'Name;City': names no field (the header has no ',' "
            "but has ';': try -d ';')\n"
            "quartole-csv: tabs.csv:1: column 'Name\\x09City': names no field (the header has no "
            "',' but has tabs: try -t)\n");
  create.separator = ';';
  create.separator_given = true;
  fs.put("semi.csv", "Name;City\nAnn;\"Oslo;N\"\n");
  ASSERT_EQ(create_from_csv(create), 0);
  EXPECT_EQ(fs.get("SEMI.DBS"), "AnnOslo;N");
  CsvOptions tabs = options("db", "tabs.csv");
  tabs.separator = '\t';
  tabs.separator_given = true;
  ASSERT_EQ(import_csv(tabs), 0);
  EXPECT_EQ(fs.get("DB.DBS"), "Bo  Rome  ");
  CsvOptions out = options("semi");
  out.output = "out.csv";
  out.separator = ';';
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("out.csv"), "NAME;CITY\r\nAnn;\"Oslo;N\"\r\n");
}

// create makes each field as wide as its longest value, at least
// --min-width, or exactly its --width.
TEST_F(CsvCommandsTest, CreateWidths) {
  fs.put("in.csv", "a,Long Name,c\nx,yy,zzz\n");
  CsvOptions o = options("w", "in.csv");
  o.min_width = 2;
  o.widths["LONG_NAME"] = 20;
  ASSERT_EQ(create_from_csv(o), 0);
  EXPECT_EQ(fs.get("W.FLD"), definition_bytes({{"A", 2}, {"LONG_NAME", 20}, {"C", 3}}));
  o.name = "narrow";
  o.widths["LONG_NAME"] = 1;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(create_from_csv(o), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: in.csv:2: field LONG_NAME: 2 characters, width is 1\n");
  EXPECT_FALSE(fs.exists("NARROW.FLD") || fs.exists("NARROW.DBS") || fs.exists("NARROW.IMP"));

  // A value exactly as wide as its field may be, given or the most, fits.
  fs.put("in.csv", "a,b\nxy," + std::string(60, 'z') + "\n");
  o = options("exact", "in.csv");
  o.widths["A"] = 2;
  ASSERT_EQ(create_from_csv(o), 0);
  EXPECT_EQ(fs.get("EXACT.FLD"), definition_bytes({{"A", 2}, {"B", 60}}));
  EXPECT_EQ(fs.get("EXACT.DBS"), "xy" + std::string(60, 'z'));
}

// What the messages say: the system's reason, counts that agree with their
// nouns, every byte of a header shown, escaped, an empty one quoted, and a
// text that is not CSV in the form of the others.
TEST_F(CsvCommandsTest, MessagesSayWhatAndWhere) {
  make_database("DB", {{"NAME", 4}, {"CITY", 4}});
  fs.put("one.csv", "name,city\nann\n");
  fs.put("nul.csv", std::string("na\0mx,\x1b[2J,,city\n", 17));
  fs.put("quote.csv", "name,city\nann,ro\"me\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(import_csv(options("db", "nonexist.csv")), 1);
  EXPECT_EQ(import_csv(options("db", "one.csv")), 1);
  EXPECT_EQ(import_csv(options("db", "nul.csv")), 1);
  EXPECT_EQ(import_csv(options("db", "quote.csv")), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: cannot open nonexist.csv: No such file or directory\n"
            "quartole-csv: one.csv:2: 1 value, 2 columns (--ragged takes a short row)\n"
            "quartole-csv: nul.csv:1: column 'na\\x00mx': names no field\n"
            "quartole-csv: nul.csv:1: column '\\x1b[2J': names no field\n"
            "quartole-csv: nul.csv:1: column '': names no field\n"
            "quartole-csv: quote.csv:2: not CSV (a double quote inside a value that is not "
            "quoted, or one left open; --lazy-quotes takes a stray one as data)\n");
  EXPECT_EQ(fs.get("DB.DBS"), "");
}

// What a user may get wrong on the command line or in the input is said,
// naming it, with status 1, and nothing is made or changed.
TEST_F(CsvCommandsTest, WhatAUserGetsWrongIsSaid) {
  make_database("DB", {{"NAME", 4}, {"CITY", 4}}, "ann oslo");
  fs.put("p.csv", "name,city\nbob,rome\n");
  fs.put("empty.csv", "");
  // "name" then a lone high surrogate, in UTF-16LE with its mark.
  fs.put("u16.csv", std::string("\xff\xfen\0a\0m\0e\0\n\0\0\xd8"
                                "a\0\n\0",
                                18));
  CsvOptions fields = options("db");
  fields.fields = "nosuch";
  CsvOptions widths = options("w", "p.csv");
  widths.widths = {{"NOSUCH", 5}};
  CsvOptions utf16 = options("db", "u16.csv");
  utf16.encoding = "UTF-16";
  struct Case {
    const char* what;
    int (*run)(const CsvOptions&);
    CsvOptions options;
    int status;
    const char* said;
  } cases[] = {
      {"--fields naming no field", export_csv, fields, 1,
       "quartole-csv: --fields: no field nosuch in DB.FLD\n"},
      {"--width naming no column", create_from_csv, widths, 1,
       "quartole-csv: p.csv:1: --width NOSUCH=5: no column makes a field NOSUCH\n"},
      {"a name of eleven characters", create_from_csv, options("abcdefghijk", "p.csv"), 1,
       "quartole-csv: 'abcdefghijk' is not a database name (1 to 10 printable ASCII characters, "
       "no '/'; a letter beyond ASCII is left out, as the menu takes none)\n"},
      {"create from an empty input", create_from_csv, options("e", "empty.csv"), 1,
       "quartole-csv: empty.csv: no header row to name the fields\n"},
      {"UTF-16 that is not", import_csv, utf16, 1,
       "quartole-csv: u16.csv: not UTF-16LE text (at byte 12)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = c.run(c.options);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(fs.get("DB.DBS"), "ann oslo");
    EXPECT_FALSE(fs.exists("W.FLD") || fs.exists("E.FLD") || fs.exists("ABCDEFGHIJ.FLD"));
  }
}

// check reports what it finds odd in a definition file, and shows what is
// stored there escaped; a count that is no count as the number it is.
// The first twenty errors are listed with their lines, the rest counted:
// every one is shown or counted, none both.
TEST_F(CsvCommandsTest, ManyErrorsAreListedThenCounted) {
  for (int errors : {20, 21, 23}) {
    SCOPED_TRACE(errors);
    make_database("DB", {{"N", 2}});
    std::string rows = "n\n", said;
    for (int i = 0; i < errors; i++) rows += "toolong\n";
    for (int i = 0; i < std::min(errors, 20); i++)
      said +=
          "quartole-csv: in.csv:" + std::to_string(i + 2) + ": field N: 7 characters, width is 2\n";
    if (errors == 21) said += "quartole-csv: 1 more error in in.csv\n";
    if (errors == 23) said += "quartole-csv: 3 more errors in in.csv\n";
    fs.put("in.csv", rows);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(import_csv(options("db", "in.csv")), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), said);
    EXPECT_EQ(fs.get("DB.DBS"), "");
  }
}

TEST_F(CsvCommandsTest, CheckSaysWhatIsOddAboutTheDefinitions) {
  std::string odd = definition_bytes({{"NAME", 4}, {"NAME", 2}, {"A\x1b]0;x\x07", 1}});
  odd[2] = 5;
  odd[3 + 15] = 'x';
  odd += "tail";
  fs.put("ODD.FLD", odd);
  fs.put("ODD.DBS", "");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(check_database(options("odd")), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "ODD.FLD: 3 fields\n"
            "  NAME             4\n"
            "  NAME             2\n"
            "  A\\x1b]0;x\\x07    1\n"
            "code page CP437, from the default, there being no ODD.CPG\n"
            "ODD.FLD: byte 2 (after the count) is 5, not 0\n"
            "ODD.FLD: byte 18 (after the name of field 1) is 120, not 0\n"
            "ODD.FLD: fields 1 and 2 are both read as NAME\n"
            "ODD.FLD: 4 bytes after the last field\n"
            "ODD.DBS: 0 records of 7 bytes\n");
  fs.put("BIG.FLD", std::string("\xff\xff\x00", 3));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(check_database(options("big")), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: BIG.FLD is malformed: a field count of 65535, not 0 to 10\n");
}

// import --replace keeps a linked record file a link, as the sort does: the
// records go into the file the links lead to.
TEST_F(CsvCommandsTest, ReplaceKeepsLinks) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("in.csv", "n\nzz\nyy\n");
  for (const char* kind : {"symbolic", "hard"}) {
    SCOPED_TRACE(kind);
    dir.write("DB.FLD", definition_bytes({{"N", 2}}));
    dir.write("REAL.DBS", "aabb");
    unlink("DB.DBS");
    if (std::string(kind) == "symbolic")
      ASSERT_EQ(symlink("REAL.DBS", "DB.DBS"), 0);
    else
      ASSERT_EQ(link("REAL.DBS", "DB.DBS"), 0);
    CsvOptions replace = options("db", "in.csv");
    replace.replace = true;
    ASSERT_EQ(import_csv(replace), 0);
    EXPECT_EQ(dir.read("REAL.DBS"), "zzyy");
    EXPECT_EQ(dir.read("DB.DBS"), "zzyy");
    struct stat real, db;
    ASSERT_EQ(stat("REAL.DBS", &real), 0);
    ASSERT_EQ(stat("DB.DBS", &db), 0);
    EXPECT_EQ(real.st_ino, db.st_ino);
    EXPECT_NE(access("DB.IMP", F_OK), 0);
    EXPECT_NE(access("DB.RPJ", F_OK), 0);
  }
}

// A link planted where a side file goes (NAME.IMP, NAME.NEW, the export's
// .part) is never removed nor written through: a command that needs the
// name is refused, naming it; one that does not (an append) goes on. What
// the link points at is untouched, and the link stays.
TEST_F(CsvCommandsTest, SideFilesNeverFollowAPlantedLink) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write_outside();
  dir.write("rows.csv", "N\r\ncc\r\n");
  struct Case {
    const char* what;
    const char* planted;
    std::function<int()> run;
    int status;
    const char* file;  // what the command writes, and its bytes after
    const char* bytes;
  };
  const std::vector<Case> cases = {
      {"import", "T.IMP", [&] { return import_csv(options("t", "rows.csv")); }, 0, "T.DBS",
       "aabbcc"},
      {"import --replace", "T.IMP",
       [&] {
         CsvOptions o = options("t", "rows.csv");
         o.replace = true;
         return import_csv(o);
       },
       1, "T.DBS", "aabb"},
      {"create", "U.NEW", [&] { return create_from_csv(options("u", "rows.csv")); }, 1, "U.DBS",
       ""},
      {"export -o", "out.csv.part",
       [&] {
         CsvOptions o = options("t");
         o.output = "out.csv";
         return export_csv(o);
       },
       1, "out.csv", ""},
      {"create beside a code page file that is a link", "U.CPG",
       [&] { return create_from_csv(options("u", "rows.csv")); }, 1, "U.DBS", ""},
      {"sort, which then needs no new file beside", "T.SRT",
       [&] {
         CsvOptions o = options("t");
         o.keys = {"N:d"};
         return sort_records_of(o);
       },
       0, "T.DBS", "bbaa"},
      {"import beside a creator's records that are a link", "T.NEW",
       [&] { return import_csv(options("t", "rows.csv")); }, 0, "T.DBS", "aabbcc"},
      {"import beside a creator's definitions that are a link", "T.FLD.part",
       [&] { return import_csv(options("t", "rows.csv")); }, 0, "T.DBS", "aabbcc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("T.FLD", definition_bytes({{"N", 2}}));
    dir.write("T.DBS", "aabb");
    unlink(c.planted);
    ASSERT_EQ(symlink("outside", c.planted), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(c.run(), c.status);
    const std::string told = ::testing::internal::GetCapturedStderr();
    if (c.status != 0) {
      EXPECT_NE(told.find("a link, which is never followed"), std::string::npos) << told;
    }
    dir.expect_outside_untouched();
    EXPECT_EQ(dir.read(c.file), c.bytes);
    struct stat st;
    ASSERT_EQ(lstat(c.planted, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    unlink(c.planted);
  }
}

// A writer that gives up on a file it wrote beside takes its name away
// while it still holds it: another program that takes the name the moment
// the lock goes keeps the file it made there.
TEST_F(CsvCommandsTest, AFileGivenUpTakesNoOtherProgramsFile) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("bad.csv", "N\ncc\ncc,dd\n");
  dir.write("rows.csv", "N\ncc\n");
  struct Case {
    const char* what;
    std::vector<std::string> watched;
    std::function<void()> setup;
    std::function<int()> run;
    Fault fault = Fault::None;  // on the first watched file
  };
  // The export's is named by the path its output resolves to.
  const std::string part = dir.path + "/out.csv.part";
  const std::vector<Case> cases = {
      {"create of bad rows",
       {"U.NEW"},
       [] {},
       [&] { return create_from_csv(options("u", "bad.csv")); }},
      {"create whose files cannot be put in place",
       {"U.NEW", "U.FLD.part"},
       [] { ASSERT_EQ(symlink("nowhere", "U.APJ"), 0); },
       [&] { return create_from_csv(options("u", "rows.csv")); }},
      {"export whose file cannot be written",
       {part},
       [] {},
       [&] {
         CsvOptions o = options("t");
         o.output = "out.csv";
         return export_csv(o);
       },
       Fault::ShortWrite},
      {"sort whose new file cannot take the records",
       {"T.SRT"},
       [] {},
       [&] {
         CsvOptions o = options("t");
         o.keys = {"N:d"};
         return sort_records_of(o) == 0 ? 1 : 0;  // it sorts in place instead
       },
       Fault::ShortWrite},
      {"import of bad rows", {"T.IMP"}, [] {}, [&] { return import_csv(options("t", "bad.csv")); }},
      {"import --replace whose records cannot take the name",
       {"T.IMP"},
       [] {},
       [&] {
         CsvOptions o = options("t", "rows.csv");
         o.replace = true;
         return import_csv(o);
       },
       Fault::ReplaceFails},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::system("rm -f T.* U.* out.csv*"), 0);
    dir.write("T.FLD", definition_bytes({{"N", 2}}));
    dir.write("T.DBS", "aabb");
    c.setup();
    FileSystem& real = file_system();
    FaultyFileSystem faulty(real);
    faulty.only = c.fault == Fault::ReplaceFails ? "T.DBS" : c.watched.front();
    faulty.fail_at(1, c.fault);
    TakesTheNameAtClose other(faulty, {c.watched.begin(), c.watched.end()});
    set_file_system(&other);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(c.run(), 1);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    set_file_system(nullptr);
    EXPECT_EQ(other.taken, static_cast<int>(c.watched.size()));
    for (const std::string& name : c.watched) {
      std::stringstream left;
      left << std::ifstream(name, std::ios::binary).rdbuf();
      EXPECT_EQ(left.str(), "theirs") << name;
    }
  }
}

namespace {
// Another program opening the database at every step of a writer's work:
// before each operation that changes a file, it settles what is beside the
// database, as every opener does, and opens it.
class OpenerBeside : public ForwardingFileSystem {
 public:
  OpenerBeside(const std::string& db_name, long at)
      : ForwardingFileSystem(file_system()), db_name_(db_name), left_(at) {}
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override {
    if (mode == OpenMode::Create) step();
    return wrapped(inner_.open(name, mode));
  }
  Result<std::unique_ptr<File>> create_side_file(const std::string& name, SideFile kind) override {
    step();
    return wrapped(inner_.create_side_file(name, kind));
  }
  Result<std::unique_ptr<File>> create_nameless(const std::string& name) override {
    step();
    return wrapped(inner_.create_nameless(name));
  }
  Result<std::unique_ptr<File>> open_beside(const std::string& name, OpenMode mode) override {
    return wrapped(inner_.open_beside(name, mode));
  }
  Status remove(const std::string& name) override {
    step();
    return inner_.remove(name);
  }
  Status rename_over(const std::string& temp, const std::string& name) override {
    step();
    return inner_.rename_over(temp, name);
  }
  // At the chosen operation, the other program's turn.
  void step() {
    if (--left_ != 0) return;
    set_file_system(&inner_);
    load_database(db_name_).status().ignore();  // its settling is what counts
    set_file_system(this);
    turned = true;
  }
  bool turned = false;  // the writer came to the chosen step

 private:
  class Stepping : public ForwardingFile {
   public:
    Stepping(std::unique_ptr<File> inner, OpenerBeside& fs)
        : ForwardingFile(std::move(inner)), fs_(fs) {}
    Status write(const void* b, long n) override {
      fs_.step();
      return inner_->write(b, n);
    }
    Status truncate(long size) override {
      fs_.step();
      return inner_->truncate(size);
    }
    Status sync() override {
      fs_.step();
      return inner_->sync();
    }
    Status link() override {
      fs_.step();
      return inner_->link();
    }

   private:
    OpenerBeside& fs_;
  };
  Result<std::unique_ptr<File>> wrapped(Result<std::unique_ptr<File>> file) {
    if (!file.is_ok()) return file;
    return std::unique_ptr<File>(std::make_unique<Stepping>(std::move(*file), *this));
  }
  std::string db_name_;
  long left_;
};
}  // namespace

// An opener beside a running import or create, at any of its steps, never
// removes what the writer relies on, and the writer whose work was done
// never says it failed.
TEST_F(CsvCommandsTest, AnOpenerBesideARunningWriterTakesNothingAway) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("in.csv", "n\nzz\nyy\n");
  struct Case {
    const char* what;
    bool linked, replace, create;
    const char* want;
  };
  for (const Case& c : {Case{"import", false, false, false, "aabbzzyy"},
                        Case{"import --replace", false, true, false, "zzyy"},
                        Case{"import --replace over a link", true, true, false, "zzyy"},
                        Case{"create", false, false, true, "zzyy"}}) {
    SCOPED_TRACE(c.what);
    long at = 1;
    for (;; at++) {
      SCOPED_TRACE("the opener at step " + std::to_string(at));
      unlink("DB.DBS");
      unlink("DB.FLD");
      if (!c.create) dir.write("DB.FLD", definition_bytes({{"N", 2}}));
      if (!c.create) dir.write(c.linked ? "REAL.DBS" : "DB.DBS", "aabb");
      if (c.linked) {
        ASSERT_EQ(symlink("REAL.DBS", "DB.DBS"), 0);
      }
      OpenerBeside opener("DB", at);
      set_file_system(&opener);
      CsvOptions o = options("db", "in.csv");
      o.replace = c.replace;
      ::testing::internal::CaptureStderr();
      const int status = c.create ? create_from_csv(o) : import_csv(o);
      const std::string said = ::testing::internal::GetCapturedStderr();
      set_file_system(nullptr);
      EXPECT_EQ(status, 0) << said;
      EXPECT_EQ(dir.read("DB.DBS"), c.want);
      for (const char* beside : {"DB.IMP", "DB.APJ", "DB.RPJ", "DB.CRJ", "DB.FLD.part"})
        EXPECT_NE(access(beside, F_OK), 0) << beside;
      if (!opener.turned) break;
    }
    EXPECT_GT(at, 3);
  }
}

// No input is never "no records": an empty text (a failed command before a
// pipe gives one) is refused by import as by create, and changes nothing; a
// header without rows is what it says, and --replace then empties the
// database, as asked.
TEST_F(CsvCommandsTest, AnEmptyInputChangesNothing) {
  struct Case {
    const char* what;
    bool replace, no_header, standard;
    const char* said;
  };
  for (const Case& c : {Case{"import", false, false, false, "empty.csv: no header row"},
                        Case{"import --replace", true, false, false, "empty.csv: no header row"},
                        Case{"from a failed pipe", true, false, true, "stdin: no header row"},
                        Case{"--no-header", true, true, false, "empty.csv: no rows"}}) {
    SCOPED_TRACE(c.what);
    make_database("DB", {{"N", 2}}, "aabb");
    fs.put("empty.csv", "");
    fs.standard_input_bytes = "";
    CsvOptions o = options("db", c.standard ? "-" : "empty.csv");
    o.replace = c.replace;
    o.no_header = c.no_header;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(import_csv(o), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("quartole-csv: ") + c.said + "\n");
    EXPECT_EQ(fs.get("DB.DBS"), "aabb");
    EXPECT_FALSE(fs.exists("DB.IMP"));
  }
  fs.put("header.csv", "n\n");
  CsvOptions o = options("db", "header.csv");
  o.replace = true;
  EXPECT_EQ(import_csv(o), 0);
  EXPECT_EQ(fs.get("DB.DBS"), "");
}

// check's status says whether something is wrong: control bytes and line
// ends inside values are data (import takes them, export gives them back),
// counted in the report with status 0.
TEST_F(CsvCommandsTest, ControlBytesInValuesAreNoFault) {
  make_database("DB", {{"N", 3}}, std::string("a\nb") + "c\x1b" + "d");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(check_database(options("db")), 0);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("DB.DBS: 2 records hold control bytes: 1, 2\n"), std::string::npos) << said;

  // DEL is a control byte too, in a value as in a field's name (which is
  // shown escaped).
  make_database("DB", {{"N\x7f", 3}},
                std::string("abc") +
                    "a\x7f"
                    "b");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(check_database(options("db")), 0);
  const std::string del = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(del.find("DB.DBS: 1 record holds control bytes: 2\n"), std::string::npos) << del;
  EXPECT_NE(del.find("\n  N\\x7f "), std::string::npos) << del;
  EXPECT_EQ(del.find('\x7f'), std::string::npos) << del;
}

// export --where and delete take the same records, those the selection of
// the Print screen would take; --fields chooses the columns; delete keeps
// the others' bytes in their order, and --dry-run only counts.
TEST_F(CsvCommandsTest, ExportAndDeleteTakeTheSelectedRecords) {
  const std::vector<std::string> rows = {"ann  Oslo ", "bob  Rome ", "cy   Oslo ",
                                         "Di   Osaka", "Eve  Lima ", "ann  Lima "};
  std::string all;
  for (const std::string& r : rows) all += r;
  struct Case {
    std::vector<std::string> where;
    std::vector<int> taken;  // the rows, from 0
  } cases[] = {
      {{"CITY EQ Oslo"}, {0, 2}},
      {{"city eq Os"}, {0, 2, 3}},  // a criteria is a prefix; names and operators in any case
      {{"CITY EQ Os", "NAME MT b"}, {2}},  // every --where must hold
      {{"NAME LT a"}, {3, 4}},             // bytes: capitals first
      {{"NAME NE ann"}, {1, 2, 3, 4}},
      {{"NAME ME cy", "CITY LE Oslo"}, {2}},
      {{"CITY EQ Paris"}, {}},
      {{"NAME EQ ann  Lima"}, {5}},  // a criteria longer than its field reaches into the next
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where[0]);
    make_database("DB", {{"NAME", 5}, {"CITY", 5}}, all);
    CsvOptions out = options("db");
    out.output = "out.csv";
    out.lf = true;
    out.where = c.where;
    ASSERT_EQ(export_csv(out), 0);
    std::string exported = "NAME,CITY\n", kept;
    for (size_t r = 0; r < rows.size(); r++) {
      const bool taken = std::count(c.taken.begin(), c.taken.end(), r) > 0;
      if (taken)
        exported += rows[r].substr(0, 5).erase(rows[r].find(' ')) + "," +
                    rows[r].substr(5).erase(rows[r].substr(5).find_last_not_of(' ') + 1) + "\n";
      if (!taken) kept += rows[r];
    }
    EXPECT_EQ(fs.get("out.csv"), exported);
    CsvOptions del = options("db");
    del.where = c.where;
    del.dry_run = true;
    const std::string said = "DB.DBS: " + std::to_string(c.taken.size()) + " of 6 records ";
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(delete_records(del), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), said + "would be deleted\n");
    EXPECT_EQ(fs.get("DB.DBS"), all);
    del.dry_run = false;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(delete_records(del), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), said + "deleted\n");
    EXPECT_EQ(fs.get("DB.DBS"), kept);
    EXPECT_FALSE(fs.exists("DB.IMP"));
  }

  // --fields: the columns named, in their order.
  make_database("DB", {{"NAME", 5}, {"CITY", 5}}, all);
  CsvOptions out = options("db");
  out.output = "out.csv";
  out.lf = true;
  out.fields = "city,NAME";
  out.where = {"NAME EQ ann"};
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("out.csv"), "CITY,NAME\nOslo,ann\nLima,ann\n");
  out.fields = "CITY";  // one column: a blank value is "", never an empty line
  out.where = {};
  make_database("DB", {{"NAME", 5}, {"CITY", 5}}, "ann       bob  Rome ");
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("out.csv"), "CITY\n\"\"\nRome\n");

  // An incomplete last record is completed with spaces, as an append
  // completes it, and judged as any other.
  make_database("DB", {{"NAME", 5}, {"CITY", 5}}, "ann  Oslo bob  R");
  CsvOptions del = options("db");
  del.where = {"NAME EQ ann"};
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(delete_records(del), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DB.DBS: 1 of 2 records deleted\n");
  EXPECT_EQ(fs.get("DB.DBS"), "bob  R    ");

  // What the database cannot have: said, and nothing changed.
  const std::pair<const char*, const char*> wrong[] = {
      {"ZIP EQ 1", "quartole-csv: --where: no field ZIP in DB.FLD\n"},
      {"NAME EQ \xc5\x82",
       "quartole-csv: --where 'NAME EQ \xc5\x82': '\xc5\x82' is not in code "
       "page CP437\n"},
  };
  InLocale utf8("C.UTF-8");
  for (auto [where, message] : wrong) {
    del.where = {where};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(delete_records(del), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), message);
    EXPECT_EQ(fs.get("DB.DBS"), "bob  R    ");
  }
  // The criteria is typed in the locale's characters and compared in the
  // code page's bytes.
  make_database("DB", {{"NAME", 5}, {"CITY", 5}}, "M\x81ll Oslo Mull Rome ");
  del.where = {"NAME EQ M\xc3\xbc"};
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(delete_records(del), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(fs.get("DB.DBS"), "Mull Rome ");
  // In the C locale too: its text is taken as UTF-8, as the terminal's is.
  {
    InLocale c_locale("C");
    make_database("DB", {{"NAME", 5}, {"CITY", 5}}, "M\x81ll Oslo Mull Rome ");
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(delete_records(del), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(fs.get("DB.DBS"), "Mull Rome ");
  }
}

// A dry run only reads: it takes the readers' lock, so another reader does
// not keep it out, and it works on a record file that cannot be written.
TEST_F(CsvCommandsTest, ADryRunOnlyReads) {
  CsvOptions del = options("db");
  del.where = {"NAME EQ ann"};
  del.dry_run = true;
  del.wait_seconds = 0;
  make_database("DB", {{"NAME", 5}}, "ann  bob  ");
  fs.files["DB.DBS"]->read_only = true;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(delete_records(del), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DB.DBS: 1 of 2 records would be deleted\n");
  EXPECT_FALSE(fs.exists("DB.IMP"));
  TempDir dir;
  set_file_system(nullptr);
  dir.write("DB.FLD", definition_bytes({{"NAME", 5}}));
  dir.write("DB.DBS", "ann  bob  ");
  const int reader = open("DB.DBS", O_RDONLY);
  ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(delete_records(del), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DB.DBS: 1 of 2 records would be deleted\n");
  close(reader);
  EXPECT_EQ(dir.read("DB.DBS"), "ann  bob  ");
  EXPECT_NE(access("DB.IMP", F_OK), 0);
}

// Names as users type them: --where's field by its very name first, the
// Print screen's rule only where no field has it; a database named by one
// of its files, as a shell completes it.
TEST_F(CsvCommandsTest, NamesAsUsersTypeThem) {
  make_database("T", {{"A", 1}, {"AB", 1}}, "xzzy");
  CsvOptions out = options("t");
  out.output = "out.csv";
  out.lf = true;
  const struct {
    std::string where, exported;
  } cases[] = {
      {"AB EQ z", "A,AB\nx,z\n"},   // AB itself, not A
      {"A EQ z", "A,AB\nz,y\n"},    // A
      {"ABC EQ z", "A,AB\nz,y\n"},  // no field ABC: the first whose name begins it, A
      {"ab eq y", "A,AB\nz,y\n"},   // in either case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    out.where = {c.where};
    ASSERT_EQ(export_csv(out), 0);
    EXPECT_EQ(fs.get("out.csv"), c.exported);
  }
  out.where = {};
  for (const char* named : {"T.DBS", "t.fld", "T.Dbs"}) {
    SCOPED_TRACE(named);
    fs.put("out.csv", "");
    out.name = named;
    ASSERT_EQ(export_csv(out), 0);
    EXPECT_EQ(fs.get("out.csv"), "A,AB\nx,z\nz,y\n");
  }
  ::testing::internal::CaptureStderr();
  out.name = "NONE.DBS";
  EXPECT_EQ(export_csv(out), 1);
  // A database whose name ends so is itself.
  make_database("U.DBS", {{"N", 1}}, "q");
  out.name = "u.dbs";
  EXPECT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("out.csv"), "N\nq\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: 'NONE.DBS' names a file: name the database, as NONE\n");
}

// Into a terminal no stored byte acts on it: the controls show as '?'; into
// a file every byte is as stored.
TEST_F(CsvCommandsTest, ExportToATerminalShowsControlsAsQuestionMarks) {
  make_database("P", {{"N", 6}},
                "a\x1b"
                "cb\x7f\x01"
                "d\x80\t e\x9b");
  CsvOptions out = options("p");
  out.lf = true;
  fs.standard_output_terminal = true;
  ASSERT_EQ(export_csv(out), 0);
  // CP437's 0x80 and 0x9B are letters (Ç, ¢), not C1 controls.
  EXPECT_EQ(fs.standard_output_bytes(), "N\na?cb??\nd\xc3\x87\t e\xc2\xa2\n");
  // So is a terminal named as the output (-o /dev/tty).
  fs.kinds["/dev/tty"] = FileInfo::Kind::Other;
  fs.terminals.insert("/dev/tty");
  fs.put("/dev/tty", "");
  out.output = "/dev/tty";
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("/dev/tty"), "N\na?cb??\nd\xc3\x87\t e\xc2\xa2\n");
  out.output = "out.csv";
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("out.csv"),
            "N\na\x1b"
            "cb\x7f\x01\nd\xc3\x87\t e\xc2\xa2\n");
  // A page whose bytes from 0x80 to 0x9F are the C1 controls: as UTF-8,
  // U+0085 and U+009B are '?' on the terminal, as stored elsewhere.
  make_database("Q", {{"N", 3}}, "\x85x\x9b");
  fs.put("Q.CPG", "ISO-8859-1\n");
  out = options("q");
  out.lf = true;
  fs.standard_output_data->bytes.clear();
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.standard_output_bytes(), "N\n?x?\n");
  out.output = "out.csv";
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("out.csv"), "N\n\xc2\x85x\xc2\x9b\n");
}

// An import's dry run reads and checks all of its input, says every error
// or what it would do, and writes nothing at all. A reader, it goes on
// beside another reader without waiting.
TEST_F(CsvCommandsTest, AnImportDryRunChecksAllAndWritesNothing) {
  make_database("DB", {{"NAME", 5}}, "ann  ");
  fs.put("in.csv", "NAME\nbob\ncy\n");
  fs.put("bad.csv", "NAME\nbob\ntoolong\ncy\nalsotoolong\n");
  std::unique_ptr<File> reader = opened(fs.open("DB.DBS", OpenMode::Read));
  ASSERT_TRUE(reader->lock(false).is_ok());
  CsvOptions dry = options("db", "in.csv");
  dry.dry_run = true;
  dry.wait_seconds = 0;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(import_csv(dry), 0);
  dry.replace = true;
  EXPECT_EQ(import_csv(dry), 0);
  dry.input = "bad.csv";
  EXPECT_EQ(import_csv(dry), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "DB.DBS: 2 records would be added to the 1 there\n"
            "DB.DBS: 2 records would replace the 1 there\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: bad.csv:3: field NAME: 7 characters, width is 5\n"
            "quartole-csv: bad.csv:5: field NAME: 11 characters, width is 5\n");
  EXPECT_EQ(fs.get("DB.DBS"), "ann  ");
  EXPECT_FALSE(fs.exists("DB.IMP"));
  EXPECT_FALSE(fs.exists("DB.APJ"));
}

// The files people have, read leniently only when asked for by name: each
// refused as it is, naming the option that takes it, and taken with it.
TEST_F(CsvCommandsTest, LenientReadingOnlyWhenAsked) {
  const struct {
    const char* what;
    std::string text;
    void (*ask)(CsvOptions&);
    std::string refused;  // without the option
    std::string records;  // of NAME 5, CITY 4, with it
  } cases[] = {
      {"a short row", "name,city\nann\nbob,rome\n", [](CsvOptions& o) { o.ragged = true; },
       "in.csv:2: 1 value, 2 columns (--ragged takes a short row)", "ann      bob  rome"},
      {"a long row, its extra values empty", "name,city\nann,oslo,,\n",
       [](CsvOptions& o) { o.ragged = true; },
       "in.csv:2: 4 values, 2 columns (--ragged takes one whose extra values are empty)",
       "ann  oslo"},
      // Past the values a row keeps (1000), the extra ones are still seen.
      {"a long row of 1001 values, its extra values empty",
       "name,city\nann,oslo" + std::string(999, ',') + "\n", [](CsvOptions& o) { o.ragged = true; },
       "in.csv:2: 1001 values, 2 columns (--ragged takes one whose extra values are empty)",
       "ann  oslo"},
      {"a stray quote", "name,city\n5\" x,oslo\n\"ab\"c,rome\n",
       [](CsvOptions& o) { o.lazy_quotes = true; },
       "in.csv:2: not CSV (a double quote inside a value that is not quoted, or one left open; "
       "--lazy-quotes takes a stray one as data)",
       "5\" x oslo"
       "abc  rome"},
      {"an empty header name", "name,\nann,oslo\n", [](CsvOptions& o) { o.names = "name,city"; },
       "in.csv:1: column '': not a field name (--names gives the fields names)", "ann  oslo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs.files.clear();
    fs.put("in.csv", c.text);
    CsvOptions create = options("db", "in.csv");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(create_from_csv(create), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quartole-csv: " + c.refused + "\n");
    EXPECT_FALSE(fs.exists("DB.FLD"));
    c.ask(create);
    create.widths = {{"NAME", 5}, {"CITY", 4}};
    ASSERT_EQ(create_from_csv(create), 0);
    EXPECT_EQ(fs.get("DB.DBS"), c.records);
    // Import the same, into the database just made, where it takes the
    // text at all (create's names are its own).
    if (!c.text.empty() && create.names.empty()) {
      CsvOptions import = options("db", "in.csv");
      c.ask(import);
      ASSERT_EQ(import_csv(import), 0);
      EXPECT_EQ(fs.get("DB.DBS"), c.records + c.records);
    }
  }
  // A value past the 1000th that is not empty is not dropped.
  fs.files.clear();
  fs.put("in.csv", "name,city\nann,oslo" + std::string(999, ',') + "x\n");
  CsvOptions ragged = options("db", "in.csv");
  ragged.ragged = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(create_from_csv(ragged), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: in.csv:2: 1001 values, 2 columns, and a value past the columns\n");
  // Create without a header or names: F1, F2, ...; export without one.
  fs.files.clear();
  fs.put("in.csv", "ann,oslo\n");
  CsvOptions create = options("db", "in.csv");
  create.no_header = true;
  ASSERT_EQ(create_from_csv(create), 0);
  CsvOptions out = options("db");
  out.lf = true;
  out.output = "out.csv";
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("out.csv"), "F1,F2\nann,oslo\n");
  out.no_header = true;
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("out.csv"), "ann,oslo\n");
  // And with the names given: every row a record.
  fs.files.clear();
  fs.put("in.csv", "ann,oslo\nbob,rome\n");
  create.names = "name,city";
  ASSERT_EQ(create_from_csv(create), 0);
  out.no_header = false;
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("out.csv"), "NAME,CITY\nann,oslo\nbob,rome\n");
}

// Every byte of the input is text of its set, the header's too; UTF-16 and
// UTF-32 are read as their mark or -e says; text that looks like UTF-16,
// or is Latin-1, is refused with a message that names -e.
TEST_F(CsvCommandsTest, EveryByteOfTheInputIsTextOfItsSet) {
  auto utf16le = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  auto utf16be = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{'\0', c};
    return out;
  };
  auto utf32le = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0', '\0', '\0'};
    return out;
  };
  auto utf32be = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{'\0', '\0', '\0', c};
    return out;
  };
  const std::string rows = "name,city\nann,oslo\n";
  const struct {
    const char* what;
    std::string text;
    std::string encoding;
    std::string refused;  // empty: taken, as ann/oslo
  } cases[] = {
      // With no mark, UTF-16 and UTF-32 are big-endian, as iconv takes
      // them; each order asked for by name.
      {"UTF-16 without a mark", utf16be(rows), "UTF-16", ""},
      {"UTF-32 without a mark", utf32be(rows), "UTF-32", ""},
      {"UTF-16BE asked for", utf16be(rows), "UTF-16BE", ""},
      {"UTF-32LE asked for", utf32le(rows), "UTF-32LE", ""},
      {"UTF-32BE asked for", utf32be(rows), "UTF-32BE", ""},
      {"UTF-32BE with its mark", std::string("\0\0\xfe\xff", 4) + utf32be(rows), "UTF-8", ""},
      {"UTF-32 with a little-endian mark", std::string("\xff\xfe\0\0", 4) + utf32le(rows), "UTF-32",
       ""},
      {"UTF-16LE with its mark", "\xff\xfe" + utf16le(rows), "UTF-8", ""},
      {"UTF-16BE with its mark", "\xfe\xff" + utf16be(rows), "UTF-8", ""},
      {"UTF-32LE with its mark", std::string("\xff\xfe\0\0", 4) + utf32le(rows), "UTF-8", ""},
      {"UTF-16LE asked for", utf16le(rows), "UTF-16LE", ""},
      {"UTF-16LE without its mark", utf16le(rows), "UTF-8",
       "in.csv: looks like UTF-16 (a NUL byte every other byte): -e UTF-16LE or -e UTF-16BE "
       "reads it"},
      {"UTF-16BE without its mark, holding a NUL",
       utf16be("name,city\nann,o" + std::string(1, '\0') + "slo\n"), "UTF-8",
       "in.csv: looks like UTF-16 (a NUL byte every other byte): -e UTF-16LE or -e UTF-16BE "
       "reads it"},
      {"UTF-32LE without its mark", utf32le(rows), "UTF-8",
       "in.csv: looks like UTF-32 (three NUL bytes in every four): -e UTF-32LE or -e UTF-32BE "
       "reads it"},
      {"UTF-32BE without its mark", utf32be(rows), "UTF-8",
       "in.csv: looks like UTF-32 (three NUL bytes in every four): -e UTF-32LE or -e UTF-32BE "
       "reads it"},
      {"UTF-16 cut inside a character", "\xff\xfe" + utf16le(rows) + "x", "UTF-8",
       "in.csv: ends inside a UTF-16LE character"},
      {"Latin-1 in a value", "name,city\nann,M\xe1laga\n", "UTF-8",
       "in.csv:2: field CITY: not UTF-8 text (byte 0xE1; -e names the text's character set)"},
      {"Latin-1 in the header", "n\xe1me,city\nann,oslo\n", "UTF-8",
       "in.csv:1: column 'n\\xe1me': not UTF-8 text (byte 0xE1; -e names the text's character "
       "set)"},
      {"a doubled mark", "\xef\xbb\xbf\xef\xbb\xbfname,city\nann,oslo\n", "UTF-8",
       "in.csv:1: column '\\xef\\xbb\\xbfname': 'U+FEFF' is not in code page CP437"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs.files.clear();
    fs.put("in.csv", c.text);
    CsvOptions create = options("db", "in.csv");
    create.encoding = c.encoding;
    ::testing::internal::CaptureStderr();
    const int status = create_from_csv(create);
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (c.refused.empty()) {
      ASSERT_EQ(status, 0) << said;
      EXPECT_EQ(fs.get("DB.DBS"), "annoslo");
      CsvOptions import = options("db", "in.csv");
      import.encoding = c.encoding;
      ASSERT_EQ(import_csv(import), 0);
      EXPECT_EQ(fs.get("DB.DBS"), "annosloannoslo");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(said, "quartole-csv: " + c.refused + "\n");
      EXPECT_FALSE(fs.exists("DB.FLD"));
    }
  }
}

// Where the machine has less memory available than the plan needs, sort
// and export --sort say how much it needs and how much there is, and move
// nothing: the ten records' plan and the block the records are written in
// need 65936 bytes, of which 399 are to be had.
TEST_F(CsvCommandsTest, TheSortsWantOfMemoryIsSaid) {
  make_database("DB", {{"N", 1}}, "ecabdgfhaa");
  CsvOptions sort = options("db");
  sort.keys = {"N"};
  sort.sort_memory.available = [] { return Result<long>(425L); };
  CsvOptions exported = sort;
  for (auto run : {sort_records_of, export_csv}) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = run(run == export_csv ? exported : sort);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(
        said,
        "quartole-csv: not enough memory to sort DB.DBS: 65936 bytes needed, 399 available\n");
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(fs.get("DB.DBS"), "ecabdgfhaa");
}

// sort with one key gives the Sort screen's bytes, ties and all; with
// several, the quicksort on the keys compared in turn, the fields named as
// a typed name is taken.
TEST_F(CsvCommandsTest, SortGivesTheSortScreensBytes) {
  std::string records;
  std::mt19937 rng(3);
  const char* cities[] = {"oslo", "Oslo", "rome", "lima", "Lima"};
  for (int i = 0; i < 2000; i++)
    records += std::string("n") + std::to_string(100 + rng() % 900) + "  " + cities[rng() % 5];
  make_database("SCREEN", {{"NAME", 6}, {"CITY", 4}}, records);
  make_database("TOOL", {{"NAME", 6}, {"CITY", 4}}, records);
  type("screen\rd\rcity\r");
  sort_records();
  CsvOptions sort = options("tool");
  sort.keys = {"CITY:d"};
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(sort_records_of(sort), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TOOL.DBS: 2000 records sorted\n");
  EXPECT_EQ(fs.get("TOOL.DBS"), fs.get("SCREEN.DBS"));
  EXPECT_NE(fs.get("TOOL.DBS"), records);
  // export --sort writes that order and leaves the records as they were.
  fs.put("TOOL.DBS", records);
  CsvOptions out = options("tool");
  out.output = "sorted.csv";
  out.keys = {"CITY:d"};
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("TOOL.DBS"), records);
  out.output = "screen.csv";
  out.name = "screen";
  out.keys = {};
  ASSERT_EQ(export_csv(out), 0);
  EXPECT_EQ(fs.get("sorted.csv"), fs.get("screen.csv"));
  // Several keys: the literal quicksort on the file with the same keys.
  fs.put("QUICK.DBS", records);
  sort.keys = {"cityside", "name:d"};  // CITY: the first field whose name begins it
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(sort_records_of(sort), 0);
  ::testing::internal::GetCapturedStdout();
  SortKeys keys;
  keys[0] = {.offset = 6, .length = 4, .fold = true, .ascending = true};
  keys[1] = {.offset = 0, .length = 6, .fold = true, .ascending = false};
  std::unique_ptr<File> quick = opened(fs.open("QUICK.DBS", OpenMode::ReadWrite));
  SortEngine engine({*quick, 10, 2000, keys, "", "", ""});
  ASSERT_TRUE(engine.sort_exchange_by_exchange().is_ok());
  quick.reset();
  EXPECT_EQ(fs.get("TOOL.DBS"), fs.get("QUICK.DBS"));
  ::testing::internal::CaptureStderr();
  sort.keys = {"zip"};
  EXPECT_EQ(sort_records_of(sort), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quartole-csv: sort: no field zip in TOOL.FLD\n");
}

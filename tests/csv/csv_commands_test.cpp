// The commands on the in-memory disk (and the real one for locks): round
// trips, all or nothing, and create beside Create database.
#include "csv/csv_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>

#include "dbfile/journal.h"
#include "define/define.h"
#include "support/test_support.h"

class CsvCommandsTest : public ScreenTest {
 protected:
  CsvOptions options(const std::string& name, const std::string& file = "") {
    CsvOptions o;
    o.name = name;
    o.input = file;
    return o;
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

TEST_F(CsvCommandsTest, AHeldLockRefuses) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("DB.FLD", definition_bytes({{"N", 2}}));
  dir.write("DB.DBS", "aa");
  dir.write("in.csv", "N\nbb\n");
  int fd = open("DB.DBS", O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);  // another copy displaying
  EXPECT_EQ(import_csv(options("db", "in.csv")), 1);
  EXPECT_EQ(dir.read("DB.DBS"), "aa");
  CsvOptions out = options("db");
  out.output = "out.csv";
  EXPECT_EQ(export_csv(out), 0);  // readers share
  close(fd);
  EXPECT_EQ(import_csv(options("db", "in.csv")), 0);
  EXPECT_EQ(dir.read("DB.DBS"), "aabb");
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

TEST_F(CsvCommandsTest, CheckSaysWhatIsWrong) {
  make_database("OK", {{"N", 2}}, "aabb");
  EXPECT_EQ(check_database(options("ok")), 0);
  make_database("ODD", {{"N", 2}},
                std::string("aa\x01"
                            "bcc",
                            6) +
                    "d");
  EXPECT_EQ(check_database(options("odd")), 1);
  fs.put("BAD.FLD", std::string("\x0b\x00\x00", 3));
  EXPECT_EQ(check_database(options("bad")), 1);
  EXPECT_EQ(check_database(options("none")), 1);
  EXPECT_EQ(fs.get("ODD.DBS"), std::string("aa\x01"
                                           "bcc",
                                           6) +
                                   "d");  // changes nothing
}

// Every command with every fault at each call: it ends with status 0 and
// its whole work done, or status 1 and a message; the database is byte for
// byte as before or wholly as after, and nothing is left beside it.
TEST_F(CsvCommandsTest, EveryCommandSurvivesEveryFault) {
  struct Command {
    const char* what;
    int (*run)(const CsvOptions&);
    CsvOptions options;
  };
  CsvOptions export_to_file;
  export_to_file.name = "db";
  export_to_file.output = "out.csv";
  CsvOptions replace;
  replace.name = "db";
  replace.input = "in.csv";
  replace.replace = true;
  const Command commands[] = {
      {"export", export_csv, export_to_file},
      {"import", import_csv, options("db", "in.csv")},
      {"import --replace", import_csv, replace},
      {"create", create_from_csv, options("new", "in.csv")},
      {"check", check_database, options("db")},
  };
  auto start = [&] {
    fs.files.clear();
    make_database("DB", {{"NAME", 5}, {"CITY", 3}},
                  "ann  rom"
                  "bob  osl");
    fs.put("in.csv", "name,city\ncy,nyc\ndi,lim\n");
    fs.put("out.csv", "old export\n");
  };
  auto files = [&] {
    std::map<std::string, std::string> all;
    for (auto& [name, data] : fs.files) all[name] = data->bytes;
    return all;
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.what);
    start();
    const auto before = files();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(c.run(c.options), 0);
    ::testing::internal::GetCapturedStdout();
    const auto after = files();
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
              // A side file that could not be removed is named, and stays.
              for (const char* side : {"DB.IMP", "NEW.IMP", "NEW.FLD.part", "out.csv.part",
                                       "DB.APJ", "DB.RPJ", "NEW.CRJ"})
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

namespace {
// Every file of the folder and its bytes, the names written beside the
// database first settled as the next opener settles them.
std::map<std::string, std::string> folder_after_recovery(const TempDir& dir,
                                                         const std::string& db_name) {
  recover_database(db_name);
  std::map<std::string, std::string> files;
  for (const char* name : {"DB.FLD", "DB.DBS", "DB.CPG", "DB.IMP", "DB.APJ", "DB.RPJ", "DB.CRJ",
                           "NEW.FLD", "NEW.DBS", "NEW.CPG", "NEW.IMP", "NEW.FLD.part", "NEW.CRJ"})
    if (access(name, F_OK) == 0) files[name] = dir.read(name);
  return files;
}
}  // namespace

// Killed outright before any one of its file operations, an import or a
// create leaves, once the next opener has settled what it left, the
// database as it was or wholly as it was to be, and nothing beside it.
TEST_F(CsvCommandsTest, KilledAtAnyMomentLeavesTheDatabaseWhole) {
  TempDir dir;
  set_file_system(nullptr);
  std::string rows = "name,city\n";
  // More than one block of records, so that an append takes several writes.
  for (int i = 0; i < 20000; i++)
    rows += "n" + std::to_string(i) + ",c" + std::to_string(i % 97) + "\n";
  CsvOptions replace = options("db", "in.csv");
  replace.replace = true;
  struct Case {
    const char* what;
    CsvOptions options;
    bool hard_link;
    int (*run)(const CsvOptions&);
  } cases[] = {
      {"append", options("db", "in.csv"), false, import_csv},
      {"replace", replace, false, import_csv},
      {"replace a hard-linked file", replace, true, import_csv},
      {"create", options("new", "in.csv"), false, create_from_csv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reset = [&] {
      std::system("rm -f ./*.*");
      dir.write("DB.FLD", definition_bytes({{"NAME", 6}, {"CITY", 4}}));
      dir.write("DB.DBS",
                "ann   rome"
                "bo    osl");  // and a stray byte
      if (c.hard_link) link("DB.DBS", "OTHER.DBS");
      dir.write("in.csv", rows);
    };
    reset();
    const auto before = folder_after_recovery(dir, c.run == create_from_csv ? "NEW" : "DB");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(c.run(c.options), 0);
    const auto after = folder_after_recovery(dir, c.run == create_from_csv ? "NEW" : "DB");
    long killed = sweep_kills({
        .reset = reset,
        .run = [&] { return c.run(c.options); },
        .check =
            [&](bool) {
              const auto now = folder_after_recovery(dir, c.run == create_from_csv ? "NEW" : "DB");
              EXPECT_TRUE(now == before || now == after);
              if (c.hard_link) {
                EXPECT_EQ(dir.read("OTHER.DBS"), dir.read("DB.DBS"));  // still one file
              }
            },
    });
    ::testing::internal::GetCapturedStderr();
    EXPECT_GE(killed, 5);  // each write, sync, rename and journal, and more
  }
}

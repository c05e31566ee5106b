// The commands on the in-memory disk (and the real one for locks): round
// trips, all or nothing, and create beside Create database.
#include "csv/csv_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>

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
  type("\rscreen\rname\r3\rlast name\r11\r\r");
  create_database();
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
  fs.put("same.csv", "last name,last city\n");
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
              for (const char* side : {"DB.IMP", "NEW.IMP", "NEW.FLD.part", "out.csv.part"})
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

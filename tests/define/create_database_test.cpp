#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "dbfile/database.h"
#include "dbfile/journal.h"
#include "define/define.h"
#include "support/test_support.h"

namespace {
std::string entry(const char* name, const char* width) {
  std::string e(name);
  e.resize(15, ' ');
  return e + '\0' + width + '\0';
}
std::string header(int n) { return std::string(1, static_cast<char>(n)) + std::string(2, '\0'); }
}  // namespace

class CreateTest : public ScreenTest {};

TEST_F(CreateTest, IntroductionAcceptsOnlyXOrEnter) {
  type("abx");
  create_database();
  EXPECT_EQ(bells(), 2);
  expect_picture(R"(
                                 FILE CREATION
________________________________________________________________________________


         You will be prompted to enter "FIELD NAMES" and "FIELD WIDTHS"

                 A.  Field Names are restricted to 15 characters
                 B.  Field widths are restricted to 60 characters
                 C.  A maximum of 10 fields are allowed
                 D.  Press <ENTER> at field name prompt to end


                              Press:

                              <ENTER> to Continue
                              <X> to abort.......
)");
  EXPECT_TRUE(fs.files.empty());
}

TEST_F(CreateTest, EmptyNameCreatesNothing) {
  type("\r\r");
  create_database();
  EXPECT_EQ(text_at(7, 20, 43), "The folowing file extensions will be added:");
  EXPECT_EQ(text_at(14, 27, 21), "FILE NAME: ..........");
  EXPECT_TRUE(fs.files.empty());
}

TEST_F(CreateTest, TwoFieldsWithTheirChecks) {
  type("\rsales\r");
  type(" ");  // a leading space is refused
  type("name\r");
  type("0\r");   // width 0
  type("75\r");  // refused, then 3
  type("3\r");
  type("Name \r");  // a duplicate: case and a trailing space do not matter
  type("last name\r07\r");
  type("\r");
  create_database();
  std::string want = header(2) + entry("NAME", "3 ") + entry("LAST NAME", "07");
  EXPECT_EQ(fs.get("SALES.FLD"), want);
  EXPECT_TRUE(fs.exists("SALES.DBS"));
  EXPECT_EQ(fs.get("SALES.DBS"), "");
  EXPECT_EQ(fs.open_count, 0);

  ASSERT_EQ(term.paused_screens.size(), 4u);
  EXPECT_EQ(term.paused_screens[0].row_text(6).substr(17, 44),
            "*** FIELD NAME CANNOT BEGIN WITH A SPACE ***");
  EXPECT_EQ(term.paused_screens[1].row_text(6).substr(15, 44),
            "*** FIELD WIDTH MUST BE BETWEEN 1 AND 60 ***");
  EXPECT_EQ(term.paused_screens[2].row_text(6).substr(14, 46),
            " *** FIELD WIDTH MUST BE BETWEEN 1 AND 60 *** ");
  EXPECT_EQ(term.paused_screens[3].row_text(8).substr(23, 28), "*** DUPLICATE FIELD NAME ***");
  // Each message is gone afterwards and the prompts show what was accepted.
  expect_picture(R"(
                                 FILE CREATION
________________________________________________________________________________


FIELD NAME #1--> name                   FIELD WIDTH #1--> 3

FIELD NAME #2--> last name              FIELD WIDTH #2--> 07
)");
}

TEST_F(CreateTest, WidthsRefusedAndAccepted) {
  struct Case {
    const char* typed;
    bool accepted;
    const char* stored;
  } cases[] = {{"0", false, ""},   {"00", false, ""},  {"61", false, ""},
               {"99", false, ""},  {"", false, ""},    {"1", true, "1 "},
               {"60", true, "60"}, {"07", true, "07"}, {"6a0", true, "60"}};
  for (const Case& c : cases) {
    fs.files.clear();
    term.paused_screens.clear();
    type("\rdb\rf\r");
    type(std::string(c.typed) + "\r");
    if (!c.accepted) type("5\r");
    type("\r");
    create_database();
    EXPECT_EQ(term.paused_screens.size(), c.accepted ? 0u : 1u) << c.typed;
    EXPECT_EQ(fs.get("DB.FLD"), header(1) + entry("F", c.accepted ? c.stored : "5 ")) << c.typed;
  }
}

TEST_F(CreateTest, ZeroFieldsGiveTheThreeByteFile) {
  fs.put("OLD.DBS", "existing records");
  type("\rold\r\r");
  create_database();
  EXPECT_EQ(fs.get("OLD.FLD"), std::string(3, '\0'));
  EXPECT_EQ(fs.get("OLD.DBS"), "");
}

TEST_F(CreateTest, TenFieldsEndOnTheirOwn) {
  type("\rtenfields!\r");
  for (char digit = '0'; digit <= '9'; digit++) {
    type("F");
    type(std::string(1, digit));
    type("\r60\r");
  }
  create_database();
  std::string fld = fs.get("TENFIELDS!.FLD");
  EXPECT_EQ(fld.size(), 193u);
  EXPECT_EQ(fld.substr(3 + 19 * 9, 19), entry("F9", "60"));
  EXPECT_TRUE(fs.exists("TENFIELDS!.DBS"));
  EXPECT_EQ(text_at(22, 0, 20), "FIELD NAME #10--> F9");
  EXPECT_EQ(text_at(22, 40, 21), "FIELD WIDTH #10--> 60");
}

TEST_F(CreateTest, ShortWriteOfTheDefinitionsIsReported) {
  FaultyFileSystem faulty(fs);
  set_file_system(&faulty);
  faulty.fail_at(2, Fault::ShortWrite);  // the first write says "no fields"
  type("\rdb\rname\r10\r\r");
  create_database();
  EXPECT_TRUE(faulty.injected);
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(24).substr(24, 32), "*** ERROR WRITING FIELD FILE ***");
  EXPECT_EQ(fs.open_count, 0);
  EXPECT_FALSE(fs.exists("DB.FLD"));  // no half database left behind
  EXPECT_FALSE(fs.exists("DB.DBS"));
}

// A good name whose files cannot be written (a full disk): the write error
// says so where the name's message goes, no half database is left, and the
// name is asked again.
TEST_F(CreateTest, AWriteFailureAtTheNameIsAWriteError) {
  for (Fault fault : {Fault::ShortWrite, Fault::TruncateFails}) {
    SCOPED_TRACE(fault_name(fault));
    term.paused_screens.clear();
    FaultyFileSystem faulty(fs);
    set_file_system(&faulty);
    faulty.fail_at(1, fault);
    type("\rdb\r\r");
    create_database();
    EXPECT_TRUE(faulty.injected);
    ASSERT_EQ(term.paused_screens.size(), 1u);
    EXPECT_EQ(term.paused_screens[0].row_text(16).substr(24, 32),
              "*** ERROR WRITING FIELD FILE ***");
    EXPECT_EQ(text_at(14, 27, 21), "FILE NAME: ..........");
    EXPECT_EQ(fs.open_count, 0);
    EXPECT_TRUE(fs.files.empty());
    set_file_system(&fs);
  }
}

// A definition file that cannot be created leaves the record file alone.
TEST_F(CreateTest, ReadOnlyDefinitionFileKeepsTheRecords) {
  if (geteuid() == 0) {
    // root writes read-only files; the in-memory disk shows the same rule.
    fs.put("SALES.DBS", "precious");
    fs.put("SALES.FLD", "");
    fs.files["SALES.FLD"]->read_only = true;
    type("\rsales\r\r");
    try {
      create_database();
    } catch (const ScriptRanDry&) {
    }
    EXPECT_EQ(fs.get("SALES.DBS"), "precious");
    ASSERT_EQ(term.paused_screens.size(), 1u);
    EXPECT_EQ(term.paused_screens[0].row_text(16).substr(25, 25), "*** ILLEGAL FILE NAME ***");
    EXPECT_EQ(row(16), std::string(80, ' '));
    EXPECT_EQ(text_at(14, 27, 21), "FILE NAME: ..........");
    return;
  }
  TempDir dir;
  set_file_system(nullptr);
  dir.write("SALES.DBS", "precious");
  dir.write("SALES.FLD", "");
  chmod("SALES.FLD", 0444);
  type("\rsales\r\r");
  try {
    create_database();
  } catch (const ScriptRanDry&) {
  }
  EXPECT_EQ(dir.read("SALES.DBS"), "precious");
  EXPECT_EQ(term.paused_screens.size(), 1u);
}

TEST_F(CreateTest, StoppedInTheFieldDialogLeavesAnEmptyDatabase) {
  type("\rhalf\rname\r");
  EXPECT_THROW(create_database(), ScriptRanDry);  // the user went away
  EXPECT_EQ(fs.get("HALF.FLD"), std::string("\0\0\0", 3));
  EXPECT_EQ(fs.get("HALF.DBS"), "");
}

// A database lives in the working directory: a name that would reach out
// of it is illegal, and nothing is created anywhere.
TEST_F(CreateTest, NamesOutsideTheFolderAreIllegal) {
  for (const char* name : {"../x", "a/b", "/tmp/x", ".", "..", "..."}) {
    SCOPED_TRACE(name);
    term.paused_screens.clear();
    type(std::string("\r") + name + "\r\r");
    create_database();
    ASSERT_EQ(term.paused_screens.size(), 1u);
    EXPECT_EQ(term.paused_screens[0].row_text(16).substr(25, 25), "*** ILLEGAL FILE NAME ***");
    EXPECT_TRUE(fs.files.empty());
  }
}

// Field names are judged as they will be read back, up to their first
// blank: LAST NAME and LAST CITY would both be LAST.
TEST_F(CreateTest, DuplicatesAreJudgedByTheNameAsItIsRead) {
  type("\rpeople\rlast name\r5\rlast city\rcity\r7\r\r");
  create_database();
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(8).substr(23, 28), "*** DUPLICATE FIELD NAME ***");
  EXPECT_EQ(fs.get("PEOPLE.FLD"), header(2) + entry("LAST NAME", "5 ") + entry("CITY", "7 "));
}

// Without QUARTOLE_CODEPAGE Create writes its two files and no other, and a
// code page file of the database it replaces goes; with it, NAME.CPG names
// that code page. A Create over a database keeps that one for undo.
TEST_F(CreateTest, TheCodePageFileOnlyWhereOneIsChosen) {
  fs.put("SALES.CPG", "CP1252\n");  // of an earlier SALES
  type("\rsales\rname\r3\r\r");
  create_database();
  EXPECT_EQ(fs.files.size(), 2u);
  EXPECT_EQ(fs.get("SALES.FLD"), header(1) + entry("NAME", "3 "));
  EXPECT_FALSE(fs.exists("SALES.CPG"));

  setenv("QUARTOLE_CODEPAGE", "CP850", 1);
  type("\rsales\rname\r3\r\r");
  create_database();
  unsetenv("QUARTOLE_CODEPAGE");
  std::set<std::string> names;
  for (const auto& [name, data] : fs.files) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"SALES.CPG", "SALES.DBS", "SALES.FLD", "SALES.UN0",
                                          "SALES.UND"}));
  EXPECT_EQ(fs.get("SALES.CPG"), "CP850\n");
  Result<Database> db = load_database("sales");
  ASSERT_TRUE(db.is_ok());
  EXPECT_EQ(db->code_page().name(), "CP850");
  EXPECT_EQ(fs.open_count, 0);
}

// A database made anew under a name inherits nothing a killed writer left
// beside the one it replaces: a journal that fits is settled first, and
// every journal and side file is gone before the records are emptied.
TEST_F(CreateTest, ANewDatabaseInheritsNoJournal) {
  for (const char* left : {"DB.APJ", "DB.SRJ", "DB.RPJ", "DB.IMP"}) {
    SCOPED_TRACE(left);
    fs.files.clear();
    make_database("DB", {{"N", 2}}, "aabbcc");
    {
      // An append of two records killed: the journal says one.
      std::unique_ptr<File> records = opened(fs.open("DB.DBS", OpenMode::ReadWrite));
      ASSERT_TRUE(records->truncate(2).is_ok());
      ASSERT_TRUE(begin_append(Database("DB", {{"N", 2}}), *records).is_ok());
      ASSERT_TRUE(records->truncate(6).is_ok());
    }
    if (std::string(left) != "DB.APJ") fs.files[left] = fs.files["DB.APJ"];
    if (std::string(left) != "DB.APJ") fs.files.erase("DB.APJ");
    type("\rdb\rx\r5\r\r");
    create_database();
    EXPECT_EQ(fs.get("DB.FLD"), header(1) + entry("X", "5 "));
    EXPECT_EQ(fs.get("DB.DBS"), "");
    for (const char* beside : {"DB.APJ", "DB.SRJ", "DB.RPJ", "DB.IMP"})
      EXPECT_FALSE(fs.exists(beside)) << beside;
    EXPECT_TRUE(load_database("db").is_ok());
  }
}

// Something beside the database that no writer made (a link, a hard link, a
// FIFO, a directory), under a name Create would take away, is never
// removed: Create says what is in its way, changes nothing, and asks for
// the name again.
TEST_F(CreateTest, AFileInTheWayIsSaidAndLeft) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write_outside();
  struct Case {
    const char* name;
    std::function<int()> plant;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"DB.CPG", [] { return symlink("outside", "DB.CPG"); },
       "*** CANNOT CREATE: DB.CPG IS A LINK ***"},
      {"DB.FLD.part", [] { return link("outside", "DB.FLD.part"); },
       "*** CANNOT CREATE: DB.FLD.part IS A HARD LINK ***"},
      {"DB.SRT", [] { return link("outside", "DB.SRT"); },
       "*** CANNOT CREATE: DB.SRT IS A HARD LINK ***"},
      {"DB.IMP", [] { return mkfifo("DB.IMP", 0600); },
       "*** CANNOT CREATE: DB.IMP IS NOT A PLAIN FILE ***"},
      {"DB.NEW", [] { return mkdir("DB.NEW", 0700); },
       "*** CANNOT CREATE: DB.NEW IS A DIRECTORY ***"},
      {"DB.APJ", [] { return symlink("outside", "DB.APJ"); },
       "*** CANNOT CREATE: DB.APJ IS A LINK ***"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("DB.FLD", definition_bytes({{"N", 2}}));
    dir.write("DB.DBS", "aabb");
    ASSERT_EQ(c.plant(), 0);
    term.paused_screens.clear();
    type("\rdb\r\r");
    create_database();
    ASSERT_EQ(term.paused_screens.size(), 1u);
    const std::string said = c.said;
    EXPECT_EQ(term.paused_screens[0].row_text(16),
              std::string((80 - said.size()) / 2, ' ') + said +
                  std::string(80 - (80 - said.size()) / 2 - said.size(), ' '));
    EXPECT_EQ(text_at(14, 27, 21), "FILE NAME: ..........");
    EXPECT_EQ(dir.read("DB.DBS"), "aabb");
    EXPECT_EQ(dir.read("DB.FLD"), definition_bytes({{"N", 2}}));
    struct stat st;
    EXPECT_EQ(lstat(c.name, &st), 0);
    dir.expect_outside_untouched();
    unlink(c.name);
    rmdir(c.name);
  }
  set_file_system(&fs);
}

// Definitions that cannot be written beside go while Create still holds
// them: another program that takes the name the moment the lock goes keeps
// the file it made there.
TEST_F(CreateTest, DefinitionsGivenUpTakeNoOtherProgramsFile) {
  TempDir dir;
  set_file_system(nullptr);
  FaultyFileSystem faulty(file_system());
  faulty.only = "DB.FLD.part";
  faulty.fail_at(1, Fault::SyncFails);
  TakesTheNameAtClose other(faulty, {"DB.FLD.part"});
  set_file_system(&other);
  type("\rdb\r\r");
  create_database();
  set_file_system(nullptr);
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(16).substr(24, 32), "*** ERROR WRITING FIELD FILE ***");
  EXPECT_EQ(other.taken, 1);
  EXPECT_EQ(dir.read("DB.FLD.part"), "theirs");
  EXPECT_NE(access("DB.DBS", F_OK), 0);
  set_file_system(&fs);
}

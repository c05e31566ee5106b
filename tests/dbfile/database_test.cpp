#include "dbfile/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <set>

#include "support/test_support.h"

TEST(Database, RecordArithmetic) {
  // A partial record at the end is not counted: 31 bytes hold two records of 15. A record length
  // of zero gives zero records, not a division by zero. Records are numbered from 1, so record
  // 40000 of 600 bytes starts at 39999 * 600 = 23999400.
  EXPECT_EQ(record_count(31, 15), 2);
  EXPECT_EQ(record_count(40000, 100), 400);
  EXPECT_EQ(record_count(4000000, 100), 40000);
  EXPECT_EQ(record_count(100, 0), 0);
  EXPECT_EQ(record_offset(2, 15), 15);
  EXPECT_EQ(record_offset(40000, 600), 23999400);
  const Database db("P", {{"NAME", 10}, {"CITY", 5}, {"ZIP", 7}});
  EXPECT_EQ(db.record_length(), 22);
  EXPECT_EQ(db.field_offset(0), 0);
  EXPECT_EQ(db.field_offset(2), 15);
  EXPECT_EQ(Database("E", {}).record_length(), 0);
}

// The first field whose whole name begins the typed text wins, even over a later exact match: "AB"
// finds "A" at index 0. Typed text shorter than the name, such as "CIT" for "CITY", finds nothing.
TEST(Database, LookupField) {
  struct Case {
    std::vector<FieldDef> fields;
    const char* typed;
    int found;  // the field's index, or -1
  } cases[] = {
      {{{"NAME", 10}, {"CITY", 5}}, "CITY", 1},
      {{{"NAME", 10}, {"CITY", 5}}, "CITYX", 1},
      {{{"NAME", 10}, {"CITY", 5}}, "CIT", -1},
      {{{"A", 3}, {"AB", 4}}, "AB", 0},
      {{{"X", 2}, {"LAST", 8}}, "LAST", 1},
      {{{"X", 2}, {"LAST", 8}}, "LASTNAME", 1},
      {{{"NAME", 10}}, "", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Database("P", c.fields).lookup_field(c.typed), c.found) << c.typed;
}

// Every file of a database is its name and an extension of three capitals,
// no two alike, and a failure naming one is said as that file's, whichever
// it is: a kind added to one list and not the other shows here.
TEST(Database, EveryFileHasANameOfItsOwn) {
  std::set<std::string> names;
  for (int k = 0; k <= static_cast<int>(DatabaseFile::UndoJournal); k++) {
    const auto which = static_cast<DatabaseFile>(k);
    const std::string name = database_file("SALES", which);
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::regex_match(name, std::regex("SALES\\.[A-Z0-9]{3}")));
    EXPECT_TRUE(names.insert(name).second);
    EXPECT_EQ(concerned_file("SALES", Status::error(Status::Code::ReadFailed, "bad", name)), which);
  }
  EXPECT_EQ(database_file("SALES", DatabaseFile::Definitions), "SALES.FLD");
  EXPECT_EQ(database_file("SALES", DatabaseFile::Records), "SALES.DBS");
}

class LoadDatabaseTest : public ScreenTest {};

TEST_F(LoadDatabaseTest, TypedNamesInCapitalsAndTheirRefusals) {
  // The stored name is cut at its first space, so "LAST NAME" loads as "LAST", while its width of
  // 8 still counts towards the 13.
  make_database("SALES", {{"LAST NAME", 8}, {"CITY", 5}});
  fs.put("BAD.FLD", "\x05");
  Result<Database> db = load_database("sales");
  ASSERT_TRUE(db.is_ok());
  EXPECT_EQ(db->db_name(), "SALES");
  ASSERT_EQ(db->field_count(), 2);
  EXPECT_EQ(db->field_defs()[0].name, "LAST");
  EXPECT_EQ(db->record_length(), 13);
  const Status bad = load_database("bad").status();
  EXPECT_EQ(bad.code(), Status::Code::Invalid);
  EXPECT_EQ(bad.message(), "BAD.FLD: shorter than its 3-byte header");
  for (const char* name : {"none", "", "a/b", "..", "."})
    EXPECT_EQ(load_database(name).status().code(), Status::Code::NotFound) << name;
  // Neither the load that succeeded nor those refused may leave a file open.
  EXPECT_EQ(fs.open_count, 0);
}

// NAME.CPG names the code page on its first line, as editors write it.
TEST_F(LoadDatabaseTest, ACodePageFileAsEditorsWriteIt) {
  make_database("DB", {{"N", 2}});
  // Blanks around the name, a byte-order mark and later lines are ignored. The last literal is in
  // two parts because the C of CP850 is a hex digit and would otherwise be read into the \xbf
  // escape.
  for (const char* text : {"CP850", "CP850\n", " CP850\t\r\nCP437\n",
                           "\xef\xbb\xbf"
                           "CP850\r\n"}) {
    fs.put("DB.CPG", text);
    Result<Database> db = load_database("db");
    ASSERT_TRUE(db.is_ok()) << text;
    EXPECT_EQ(db->code_page().name(), "CP850") << text;
  }
}

// NAME.CPG is read as a plain file of the database's own or refused, with
// the reason; never through a link, and never waited for.
TEST_F(LoadDatabaseTest, ACodePageFileThatIsNoPlainFileIsRefused) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write_outside();
  dir.write("DB.FLD", definition_bytes({{"N", 2}}));
  dir.write("DB.DBS", "");
  dir.write("CP850", "CP850\n");
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"link to a plain file", [] { ASSERT_EQ(symlink("CP850", "DB.CPG"), 0); },
       "DB.CPG: a link, which is never followed"},
      {"link to /dev/zero", [] { ASSERT_EQ(symlink("/dev/zero", "DB.CPG"), 0); },
       "DB.CPG: a link, which is never followed"},
      {"FIFO", [] { ASSERT_EQ(mkfifo("DB.CPG", 0600), 0); }, "DB.CPG: not a plain file"},
      {"directory", [] { ASSERT_EQ(mkdir("DB.CPG", 0700), 0); }, "DB.CPG: not a plain file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rmdir("DB.CPG");
    unlink("DB.CPG");
    c.plant();
    EXPECT_EQ(load_database("db").status().message(), c.why);
  }
  rmdir("DB.CPG");
  // A new one: a planted link is refused by name, never written through
  // nor removed; a stale plain one is replaced.
  ASSERT_EQ(symlink("outside", "DB.CPG"), 0);
  const CodePage cp850 = *CodePage::named("CP850");
  EXPECT_EQ(put_code_page_file("DB", &cp850).message(), "DB.CPG: a link, which is never followed");
  dir.expect_outside_untouched();
  EXPECT_EQ(file_system().entry("DB.CPG").kind, FileInfo::Kind::Link);
  unlink("DB.CPG");
  dir.write("DB.CPG", "CP437\n");
  ASSERT_TRUE(put_code_page_file("DB", &cp850).is_ok());
  Result<Database> db = load_database("db");
  ASSERT_TRUE(db.is_ok());
  EXPECT_EQ(db->code_page().name(), "CP850");
}

// A side file's name taken by a FIFO or a directory is nobody's leftover:
// it is refused with the reason, and left as it is.
TEST_F(LoadDatabaseTest, ASideFileNameThatIsAFifoOrDirectoryIsRefused) {
  TempDir dir;
  set_file_system(nullptr);
  ASSERT_EQ(mkfifo("DB.IMP", 0600), 0);
  ASSERT_EQ(mkdir("DB.SRT", 0700), 0);
  // The reasons are the system's own texts for EEXIST and EISDIR.
  EXPECT_EQ(file_system().create_side_file("DB.IMP", SideFile::Removed).status().reason(),
            "File exists");
  EXPECT_EQ(file_system().create_side_file("DB.SRT", SideFile::Removed).status().reason(),
            "Is a directory");
  EXPECT_EQ(file_system().entry("DB.IMP").kind, FileInfo::Kind::Other);
  EXPECT_EQ(file_system().entry("DB.SRT").kind, FileInfo::Kind::Directory);
}

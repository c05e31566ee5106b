#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "records/records.h"
#include "support/test_support.h"

class AddTest : public ScreenTest {
 protected:
  // NAME 5, CITY 3 (record length 8) with the given records.
  void two_fields(const std::string& records = "") {
    make_database("DB", {{"NAME", 5}, {"CITY", 3}}, records);
  }
  std::string file() const { return fs.get("DB.DBS"); }
};

TEST_F(AddTest, FormLayoutAndRecordNumber) {
  two_fields(std::string(24, 'r'));
  type("db\r");
  press(KEY_F1);
  add_records();
  expect_picture(R"(
                                  ADD RECORDS
________________________________________________________________________________

        RECORD NUMBER 4

           NAME: .....
           CITY: ...















________________________________________________________________________________

                                 <F1> = END
)");
  EXPECT_EQ(file(), std::string(24, 'r'));
  EXPECT_EQ(fs.open_count, 0);
}

// Each script is typed after the database name; the record appended after it.
struct AddCase {
  const char* what;
  std::vector<int> keys;
  std::string appended;
};

TEST_F(AddTest, KeysStoreTheseBytes) {
  const int R = KEY_RIGHT, L = KEY_LEFT, B = KEY_BACKSPACE, E = KEY_ENTER, F1 = KEY_F1;
  const AddCase cases[] = {
      {"right twice then AB", {R, R, 'A', 'B', E, E, F1}, "  AB    "},
      {"typed full advances with no key", {'a', 'b', 'c', 'd', 'e', 'x', 'y', E, F1}, "abcdexy "},
      {"letter erased is a record of spaces", {'q', B, E, E, F1}, "        "},
      {"F1 keeps the typed form", {'z', F1}, "z       "},
      {"lower case stays lower case", {'a', 'B', 'c', E, 'd', E, F1}, "aBc  d  "},
      {"right stops at the last cell", {R, R, R, R, R, R, 'k', F1}, "    k   "},
      {"left after typing overwrites", {'a', 'b', L, 'X', F1}, "aX      "},
      {"up returns to the first cell", {E, 'c', KEY_UP, 'n', F1}, "n    c  "},
      {"last field full ignores further keys", {E, 'a', 'b', 'c', 'd', 'e', F1}, "     abc"},
      {"down on the last field does nothing",
       {KEY_DOWN, KEY_DOWN, 'p', KEY_DOWN, E, F1},
       "     p  "},
      {"other keys are ignored", {KEY_F2, KEY_HOME, KEY_UNKNOWN, 'm', F1}, "m       "},
      {"the ends of the printable set", {' ', '~', 1, 127, '!', E, F1}, " ~!     "},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.what);
    console_screen() = Screen();
    two_fields("12345678");
    type("db\r");
    for (int k : c.keys) press(k);
    add_records();
    EXPECT_EQ(file(), "12345678" + c.appended);
    EXPECT_TRUE(term.keys.empty());
    EXPECT_EQ(bells(), 0);
    EXPECT_EQ(fs.open_count, 0);
  }
}

TEST_F(AddTest, UntouchedFormEndsWithNothingWritten) {
  two_fields("abcdefgh");
  type("db\r\r\r");
  add_records();
  EXPECT_EQ(file(), "abcdefgh");
  EXPECT_TRUE(term.keys.empty());
  EXPECT_EQ(fs.writes, 0);
  type("db\r");
  press(KEY_F1);
  add_records();
  EXPECT_EQ(file(), "abcdefgh");
}

TEST_F(AddTest, RecordsFollowOneAnotherAndTheNumberGrows) {
  two_fields();
  type("db\rann\rx\rbob\ry\r");
  press(KEY_F1);
  add_records();
  EXPECT_EQ(file(), "ann  x  bob  y  ");
  EXPECT_EQ(text_at(3, 8, 16), "RECORD NUMBER 3 ");
  EXPECT_EQ(text_at(5, 17, 5), ".....");  // a fresh form for the third
}

// The form's number follows the records there, counted from the file's
// size in 32 bits. An incomplete last record is completed with spaces
// before the next one, so that no byte is lost and every later record
// stands in line; with nothing typed, the file is left as it was.
TEST_F(AddTest, TheNumberFollowsTheRecordsThere) {
  struct Case {
    const char* what;
    const char* db;
    std::vector<std::pair<std::string, int>> fields;
    std::string records;
    const char* typed;  // after the name, before F1
    const char* number;
    std::string file;
  } cases[] = {
      {"three records, one added",
       "db",
       {{"NAME", 5}, {"CITY", 3}},
       std::string(24, 'r'),
       "abc\r\r",
       "5 ",
       std::string(24, 'r') + "abc     "},
      {"four hundred of 100 bytes",
       "big",
       {{"A", 60}, {"B", 40}},
       std::string(40000, 'x'),
       "",
       "401 ",
       std::string(40000, 'x')},
      {"a last record cut short",
       "db",
       {{"NAME", 5}, {"CITY", 3}},
       "12345678abc",
       "q",
       "3 ",
       "12345678abc     q       "},
      {"cut short, nothing typed",
       "db",
       {{"NAME", 5}, {"CITY", 3}},
       "12345678abc",
       "",
       "3 ",
       "12345678abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = c.db;
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    make_database(name, c.fields, c.records);
    type(std::string(c.db) + "\r" + c.typed);
    press(KEY_F1);
    add_records();
    EXPECT_EQ(text_at(3, 22, static_cast<int>(std::strlen(c.number))), c.number);
    EXPECT_EQ(fs.get(name + ".DBS"), c.file);
  }
}

namespace {
// Another program that appends to the record file behind Add's back, just
// after Add's first record.
class AppendsBehind : public ForwardingFile {
 public:
  AppendsBehind(std::unique_ptr<File> inner, MemFileSystem& fs, int& writes)
      : ForwardingFile(std::move(inner)), fs_(fs), writes_(writes) {}
  Status write(const void* b, long n) override {
    Status written = inner_->write(b, n);
    if (++writes_ == 1) fs_.files["DB.DBS"]->bytes += "OTHER!!!";
    return written;
  }

 private:
  MemFileSystem& fs_;
  int& writes_;  // to the record file, through any handle
};
class AppendingFileSystem : public ForwardingFileSystem {
 public:
  explicit AppendingFileSystem(MemFileSystem& fs) : ForwardingFileSystem(fs), fs_(fs) {}
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override {
    std::unique_ptr<File> file = opened(fs_.open(name, mode));
    if (!file || name != "DB.DBS") return file;
    return std::unique_ptr<File>(std::make_unique<AppendsBehind>(std::move(file), fs_, writes_));
  }

 private:
  MemFileSystem& fs_;
  int writes_ = 0;
};
}  // namespace

TEST_F(AddTest, EachRecordGoesToTheEndAsTheFileIsThen) {
  two_fields();
  AppendingFileSystem appending(fs);
  set_file_system(&appending);
  type("db\rann\rx\rbob\ry\r");
  press(KEY_F1);
  add_records();
  EXPECT_EQ(file(), "ann  x  OTHER!!!bob  y  ");
}

TEST_F(AddTest, SingleFieldEnterCompletes) {
  make_database("ONE", {{"WORD", 4}});
  type("one\rab\rcdef");
  press(KEY_F1);
  add_records();
  EXPECT_EQ(fs.get("ONE.DBS"), "ab  cdef");
}

TEST_F(AddTest, ShortWriteLeavesTheFileAsItWas) {
  two_fields("abcdefgh");
  FaultyFileSystem faulty(fs);
  set_file_system(&faulty);
  faulty.fail_at(4, Fault::ShortWrite);  // a record's write after its journal's: the second's
  type("db\rfirst\rsecon\rnever");
  add_records();
  EXPECT_TRUE(faulty.injected);
  EXPECT_EQ(file(), "abcdefghfirst   ");  // the half of the second is gone
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(19).substr(26, 28), "*** ERROR WRITING RECORD ***");
  EXPECT_EQ(fs.open_count, 0);
  EXPECT_EQ(term.keys.size(), 5u);  // back to the menu before "never"
}

// Typed on a UTF-8 terminal, a letter beyond ASCII is stored as its byte in
// the database's code page (CP437 unless NAME.CPG names another) and shown
// as typed; one the code page lacks is taken as no key at all.
TEST_F(AddTest, LettersOfTheCodePage) {
  InLocale utf8("C.UTF-8");
  struct Case {
    const char* code_page_file;  // nullptr: none
    const char* stored;
  } cases[] = {{nullptr, "R\x82mi "}, {"CP1252\n", "R\xe9mi "}, {"ISO-8859-15\n", "R\xe9mi "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page_file ? c.code_page_file : "CP437");
    console_screen() = Screen();
    make_database("DB", {{"NAME", 5}});
    if (c.code_page_file) fs.put("DB.CPG", c.code_page_file);
    type("db\rR");
    press(character_key(U'é'));
    press(character_key(U'ł'));  // in none of these code pages
    type("mi");
    EXPECT_THROW(add_records(), ScriptRanDry);
    EXPECT_EQ(text_at(5, 17, 5), "Rémi.");
    EXPECT_EQ(file(), "");
    type("db\rR");
    press(character_key(U'é'));
    press(character_key(U'ł'));
    type("mi\r");
    press(KEY_F1);
    add_records();
    EXPECT_EQ(file(), c.stored);
  }
}

// CP1258 has ệ only as ê and U+0323: typed precomposed or as ê and the
// mark, it is stored as those two bytes and shown as the one letter in the
// base's cell, the mark's cell blank.
TEST_F(AddTest, LettersThePageHasInPartAreStoredWithTheirMarks) {
  InLocale utf8("C.UTF-8");
  for (const std::vector<char32_t>& letter :
       {std::vector<char32_t>{U'ệ'}, std::vector<char32_t>{U'ê', U'\u0323'}}) {
    console_screen() = Screen();
    make_database("DB", {{"NAME", 6}});
    fs.put("DB.CPG", "CP1258\n");
    type("db\rVi");
    for (char32_t c : letter) press(character_key(c));
    type("t");
    EXPECT_THROW(add_records(), ScriptRanDry);
    EXPECT_EQ(text_at(5, 17, 6), "Việ t.");
    type("db\rVi");
    for (char32_t c : letter) press(character_key(c));
    type("t\r");
    press(KEY_F1);
    add_records();
    EXPECT_EQ(file(), "Vi\xea\xf2t ");
  }
}

// A letter sent decomposed, as some terminals and input methods send it (e,
// then U+0301), is kept composed where the code page has it, shown as one
// character; a mark that makes no letter there is dropped. A code page that
// has the mark itself (CP1258) still takes the composed letter first.
TEST_F(AddTest, DecomposedLettersAreTakenComposed) {
  InLocale utf8("C.UTF-8");
  struct Case {
    const char* code_page_file;  // nullptr: none
    const char* stored;
  } cases[] = {{nullptr, "R\x82mi "}, {"CP1252\n", "R\xe9mi "}, {"CP1258\n", "R\xe9mi "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page_file ? c.code_page_file : "CP437");
    console_screen() = Screen();
    make_database("DB", {{"NAME", 5}});
    if (c.code_page_file) fs.put("DB.CPG", c.code_page_file);
    type("db\rRe");
    press(character_key(U'\u0301'));
    press(character_key(U'\u030b'));  // e with a double acute: no such letter
    type("mi");
    EXPECT_THROW(add_records(), ScriptRanDry);
    EXPECT_EQ(text_at(5, 17, 5), "Rémi.");
    type("db\rRe");
    press(character_key(U'\u0301'));
    type("mi\r");
    press(KEY_F1);
    add_records();
    EXPECT_EQ(file(), c.stored);
  }
}

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "records/records.h"
#include "support/test_support.h"

class EditTest : public ScreenTest {
 protected:
  static constexpr const char* RECORDS =
      "alphaone"
      "bravotwo"
      "charlsix";
  void three(const std::string& records = RECORDS) {
    make_database("DB", {{"NAME", 5}, {"CITY", 3}}, records);
  }
  std::string file() const { return fs.get("DB.DBS"); }
};

TEST_F(EditTest, RecordBetweenColonsAndTheLegend) {
  three();
  type("db\r2\r");
  press(KEY_F1);
  type("\r");
  std::vector<Screen> during;
  edit_records();
  // The screen while record 2 was edited is gone; look at the prompt screen.
  expect_picture(R"(
                                 EDIT RECORDS
________________________________________________________________________________



















                             Enter Record number:
________________________________________________________________________________

                        <F1> = Next Record    <F2> = End
)");
  EXPECT_EQ(file(), RECORDS);
  EXPECT_EQ(fs.open_count, 0);
}

TEST_F(EditTest, ShowsTheRecordForEditing) {
  three();
  type("db\r3\r");  // the script runs dry while record 3 is on the screen
  EXPECT_THROW(edit_records(), ScriptRanDry);
  EXPECT_EQ(row(6), std::string(10, ' ') + "Record #3" + std::string(61, ' '));
  EXPECT_EQ(row(8), std::string(9, ' ') + ":charl:" + std::string(64, ' '));
  EXPECT_EQ(row(9), std::string(9, ' ') + ":six:" + std::string(66, ' '));
  EXPECT_EQ(row(21), std::string(80, ' '));
  EXPECT_EQ(screen().row, 8);
  EXPECT_EQ(screen().col, 10);
  EXPECT_TRUE(screen().cursor_shown);
}

struct EditCase {
  const char* what;
  std::vector<int> keys;  // while record 2 is edited
  std::string record2;
};

TEST_F(EditTest, KeysChangeTheRecordInPlace) {
  const int B = KEY_BACKSPACE, E = KEY_ENTER, D = KEY_DOWN, F2 = KEY_F2;
  const EditCase cases[] = {
      {"F2 without change", {F2}, "bravotwo"},
      {"typing overwrites", {'B', 'R', F2}, "BRavotwo"},
      {"backspace stores a space", {'x', 'y', B, F2}, "x avotwo"},
      {"full field advances", {'1', '2', '3', '4', '5', 'S', F2}, "12345Swo"},
      {"last field full keeps the cursor", {E, 'a', 'b', 'c', 'd', F2}, "bravoabc"},
      {"enter and down on the last field", {E, E, D, 'q', F2}, "bravoqwo"},
      {"right never passes the last cell",
       {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'Z', F2},
       "bravZtwo"},
      {"up lands on the first cell", {D, KEY_UP, 'u', F2}, "uravotwo"},
      {"other keys ignored", {KEY_HOME, KEY_F10, KEY_LEFT, 'k', F2}, "kravotwo"},
      {"the ends of the printable set", {'~', ' ', 1, 127, '}', F2}, "~ }votwo"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    console_screen() = Screen();
    three();
    type("db\r2\r");
    for (int k : c.keys) press(k);
    edit_records();
    EXPECT_EQ(file(), std::string("alphaone") + c.record2 + "charlsix");
    EXPECT_TRUE(term.keys.empty());
    EXPECT_EQ(bells(), 0);
    EXPECT_EQ(fs.open_count, 0);
  }
}

TEST_F(EditTest, CursorStopsOnTheClosingColon) {
  three();
  type("db\r1\r\rxyz");
  EXPECT_THROW(edit_records(), ScriptRanDry);
  EXPECT_EQ(screen().row, 9);
  EXPECT_EQ(screen().col, 13);
  EXPECT_EQ(text_at(9, 9, 5), ":xyz:");
  EXPECT_EQ(row(21), std::string(80, ' '));
}

TEST_F(EditTest, F1AfterTheLastRecordAsksAgain) {
  three();
  type("db\r3\rJ");
  press(KEY_F1);
  type("1\rA");
  press(KEY_F1);
  type("\r");
  edit_records();
  EXPECT_EQ(file(),
            "Alphaonebravotwo"
            "Jharlsix");
  EXPECT_TRUE(term.keys.empty());
  EXPECT_FALSE(fs.exists("DB.EDJ"));  // each edit's journal gone once it is on disk
}

TEST_F(EditTest, PromptAnswersThatLeaveAtOnce) {
  for (const char* answer : {"", "0", "-5", "abc", "  -1"}) {
    SCOPED_TRACE(answer);
    console_screen() = Screen();
    three();
    type("db\r");
    type(answer);
    type("\r");
    edit_records();
    EXPECT_TRUE(term.keys.empty());
    EXPECT_TRUE(term.paused_screens.empty());
    EXPECT_EQ(fs.writes, 0);
    EXPECT_EQ(fs.open_count, 0);
  }
}

TEST_F(EditTest, OneMoreThanTheCountIsOutOfRange) {
  three();
  type("db\r4\r3\r");
  press(KEY_F2);
  edit_records();
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(21),
            std::string(26, ' ') + "*** RECORD OUT OF RANGE ***" + std::string(27, ' '));
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(file(), RECORDS);
  EXPECT_FALSE(fs.exists("DB.EDJ"));
}

TEST_F(EditTest, FortyThousandRecordsAreAllReachable) {
  make_database("BIG", {{"A", 60}, {"B", 40}}, std::string(4000000, '.'));
  type("big\r40000\r!");
  press(KEY_F2);
  edit_records();
  std::string bytes = fs.get("BIG.DBS");
  ASSERT_EQ(bytes.size(), 4000000u);
  EXPECT_EQ(bytes[3999900], '!');
  EXPECT_EQ(bytes.find('!'), 3999900u);
  type("big\r40001\r\r");
  edit_records();
  EXPECT_EQ(term.paused_screens.size(), 1u);
}

TEST_F(EditTest, StoredControlBytesAreKeptUnlessTypedOver) {
  three(
      std::string("a\x01\x1b\xff"
                  "bcde",
                  8));
  type("db\r1\rZ");
  press(KEY_F2);
  edit_records();
  EXPECT_EQ(file(), std::string("Z\x01\x1b\xff"
                                "bcde",
                                8));
}

TEST_F(EditTest, NoRecords) {
  three("short");
  type("db\r");
  edit_records();
  EXPECT_EQ(text_at(4, 27, 26), "*** NO RECORDS IN FILE ***");
  EXPECT_EQ(fs.open_count, 0);
}

TEST_F(EditTest, ShortWriteIsUndoneAndReported) {
  three();
  FaultyFileSystem faulty(fs);
  set_file_system(&faulty);
  faulty.fail_at(1, Fault::ShortWrite);
  type("db\r2\rXXXXXYYY");
  press(KEY_F1);
  type("1\r");
  edit_records();
  EXPECT_TRUE(faulty.injected);
  EXPECT_EQ(file(), RECORDS);
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(19).substr(26, 28), "*** ERROR WRITING RECORD ***");
  EXPECT_EQ(fs.open_count, 0);
  EXPECT_EQ(term.keys.size(), 2u);  // back to the menu
}

// On a file of more than four thousand million one-byte records (sparse on
// the real disk), every record number is reached as typed: Display S and
// Edit take it whole, and one past the end is out of range.
TEST(HugeRecordNumbers, AreReachedWhole) {
  TempDir dir;
  dir.write("HUGE.FLD", definition_bytes({{"B", 1}}));
  const long count = 4294967400L;
  int fd = open("HUGE.DBS", O_CREAT | O_RDWR, 0600);
  ASSERT_EQ(ftruncate(fd, count), 0);
  ASSERT_EQ(pwrite(fd, "Z", 1, 4294967396L - 1), 1);
  ASSERT_EQ(pwrite(fd, "Q", 1, 3000000000L - 1), 1);
  close(fd);
  ScriptTerminal term;
  console_screen() = Screen();
  set_terminal(&term);
  set_file_system(nullptr);
  for (char c : std::string("huge\rs4294967396\re")) term.keys.push_back(c == '\r' ? KEY_ENTER : c);
  display_records();
  EXPECT_EQ(console_screen().row_text(6).substr(10, 20), "Record #4294967396  ");
  EXPECT_EQ(console_screen().row_text(8).substr(10, 1), "Z");
  EXPECT_TRUE(term.paused_screens.empty());
  // Edit 3000000000 rewrites that record and no other.
  for (char c : std::string("huge\r3000000000\rq")) term.keys.push_back(c == '\r' ? KEY_ENTER : c);
  term.keys.push_back(KEY_F2);
  edit_records();
  EXPECT_TRUE(term.paused_screens.empty());
  fd = open("HUGE.DBS", O_RDONLY);
  char b[2] = {};
  ASSERT_EQ(pread(fd, b, 1, 3000000000L - 1), 1);
  EXPECT_EQ(b[0], 'q');
  ASSERT_EQ(pread(fd, b, 1, 999999999L - 1), 1);
  EXPECT_EQ(b[0], '\0');
  close(fd);
  // One past the end: out of range, whatever its digits.
  for (char c : std::string("huge\r4294967401\r\r")) term.keys.push_back(c == '\r' ? KEY_ENTER : c);
  edit_records();
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(21).substr(26, 27), "*** RECORD OUT OF RANGE ***");
  set_file_system(nullptr);
  set_terminal(nullptr);
}

// A letter beyond ASCII is one cell: typed over, it is replaced whole and
// nothing of it is left; typed, it is stored as its byte in the code page.
TEST_F(EditTest, LettersOfTheCodePageAreOneCellEach) {
  InLocale utf8("C.UTF-8");
  make_database("DB", {{"CITY", 6}}, "Z\x81rich");
  type("db\r1\r");
  EXPECT_THROW(edit_records(), ScriptRanDry);
  EXPECT_EQ(text_at(8, 9, 8), ":Zürich:");
  type("db\r1\rZu");
  press(KEY_F2);
  edit_records();
  EXPECT_EQ(fs.get("DB.DBS"), "Zurich");
  type("db\r1\r");
  press(KEY_RIGHT);
  press(character_key(U'ö'));
  press(KEY_F2);
  edit_records();
  EXPECT_EQ(fs.get("DB.DBS"), "Z\x94rich");
}

// A code page whose marks are bytes of their own (CP1258) stores ệ as ê
// and U+0323: the letter shows whole in the cell of its base, the mark's
// cell blank, every byte in its column. Typed precomposed, the letter goes
// in as those two bytes; a new base takes the mark after it; a mark rubbed
// out leaves its base as it was.
TEST_F(EditTest, LettersStoredWithTheirMarksShowComposed) {
  InLocale utf8("C.UTF-8");
  const std::string viet = "Vi\xea\xf2t ";
  struct Case {
    std::vector<int> keys;
    const char* shown;
    std::string stored;
  } cases[] = {
      {{}, ":Việ t :", viet},
      {{KEY_RIGHT, KEY_RIGHT, 'a'}, ":Viạ t :", "Via\xf2t "},
      {{character_key(U'ệ')}, ":ệ ệ t :", "\xea\xf2\xea\xf2t "},
      {{KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE}, ":Viê t :", "Vi\xea t "},
      {{KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, character_key(U'ệ')},
       ":Việ t :",
       viet},  // no room for both bytes: no key at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    console_screen() = Screen();
    make_database("DB", {{"CITY", 6}}, viet);
    fs.put("DB.CPG", "CP1258\n");
    type("db\r1\r");
    for (int key : c.keys) press(key);
    EXPECT_THROW(edit_records(), ScriptRanDry);
    EXPECT_EQ(text_at(8, 9, 8), c.shown);
    type("db\r1\r");
    for (int key : c.keys) press(key);
    press(KEY_F2);
    edit_records();
    EXPECT_EQ(fs.get("DB.DBS"), c.stored);
  }
}

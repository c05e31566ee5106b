#include <gtest/gtest.h>

#include <vector>

#include "records/records.h"
#include "support/test_support.h"

class DisplayTest : public ScreenTest {
 protected:
  // Records "rec01abc", "rec02abc", ... in NAME 5, CITY 3.
  void numbered(int count) {
    std::string records;
    char buf[32];
    for (int i = 1; i <= count; i++) {
      std::snprintf(buf, sizeof buf, "rec%02dabc", i % 100);
      records += buf;
    }
    make_database("DB", {{"NAME", 5}, {"CITY", 3}}, records);
  }
  std::string shown() const {
    return text_at(6, 10, 16) + "|" + text_at(8, 10, 5) + text_at(9, 10, 3);
  }
};

TEST_F(DisplayTest, LayoutOfTheFirstRecord) {
  numbered(3);
  type("db\re");
  display_records();
  expect_picture(R"(
                                DISPLAY RECORDS
________________________________________________________________________________


                               TOTAL RECORDS = 3

          Record #1

          rec01
          abc












________________________________________________________________________________

       <E>ND   <N>EXT RECORD   <P>REVIOUS RECORD   <S>PECIFIC RECORD
)");
  EXPECT_EQ(bells(), 0);
  EXPECT_EQ(fs.open_count, 0);
  EXPECT_EQ(fs.writes, 0);
}

// N and P step through the records, ringing only past either end; E ends
// on the record shown; any other key rings.
TEST_F(DisplayTest, StepsThroughAndRingsOnlyAtTheEnds) {
  struct Case {
    const char* what;
    int records;
    std::vector<int> keys;  // after the name
    const char* shown;      // at the end
    long bells;
  } cases[] = {
      {"forward to the end and past it",
       3,
       {'p', 'n', 'N', 'n', 'E'},
       "Record #3       |rec03abc",
       2},
      {"back to the first", 3, {'n', 'n', 'p', 'p', 'e'}, "Record #1       |rec01abc", 0},
      {"back past the first", 3, {'n', 'n', 'p', 'p', 'p', 'e'}, "Record #1       |rec01abc", 1},
      {"one record, both ways", 1, {'n', 'p', 'P', 'N', 'e'}, "Record #1       |rec01abc", 4},
      {"other keys", 2, {'\r', 'x', KEY_DOWN, KEY_F1, 'e'}, "Record #1       |rec01abc", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    numbered(c.records);
    type("db\r");
    for (int key : c.keys) press(key);
    const long before = bells();
    display_records();
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(bells() - before, c.bells);
  }
}

struct SpecificCase {
  const char* typed;
  const char* shown;  // the record shown after it
  bool out_of_range;
};

TEST_F(DisplayTest, SpecificRecordReadsANumberFromTheLine) {
  const SpecificCase cases[] = {
      {"  7abc", "Record #7       |rec07abc", false}, {"9", "Record #9       |rec09abc", false},
      {"2", "Record #2       |rec02abc", false},  // the record already shown
      {"0", "Record #2       |rec02abc", true},       {"-3", "Record #2       |rec02abc", true},
      {"10", "Record #2       |rec02abc", true},      {"", "Record #2       |rec02abc", true},
      {"abc", "Record #2       |rec02abc", true},
  };
  for (const SpecificCase& c : cases) {
    SCOPED_TRACE(c.typed);
    console_screen() = Screen();
    term.paused_screens.clear();
    numbered(9);
    type("db\rn");  // record 2
    type("s");
    type(c.typed);
    type("\re");
    display_records();
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(term.paused_screens.size(), c.out_of_range ? 1u : 0u);
    EXPECT_EQ(bells(), c.out_of_range ? 1 : 0);
    if (c.out_of_range) {
      EXPECT_EQ(term.paused_screens[0].row_text(21).substr(26, 27), "*** RECORD OUT OF RANGE ***");
    }
    EXPECT_EQ(text_at(21, 0, 53), std::string(53, ' '));
  }
}

// A number of many digits is read whole; one beyond the file is out of
// range, and its digits are cleared with the prompt.
TEST_F(DisplayTest, LongNumbersAreOutOfRangeAndCleared) {
  for (const char* typed : {"10", "12345678901", "99999999999999999999", "9223372036854775808",
                            "1234567890123456789012345678"}) {
    SCOPED_TRACE(typed);
    term.paused_screens.clear();
    numbered(9);
    type("db\rs");
    type(typed);
    type("\re");
    display_records();
    ASSERT_EQ(term.paused_screens.size(), 1u);
    EXPECT_EQ(term.paused_screens[0].row_text(21).substr(26, 27), "*** RECORD OUT OF RANGE ***");
    EXPECT_EQ(row(21), std::string(80, ' '));
    EXPECT_EQ(shown(), "Record #1       |rec01abc");
  }
}

// A shorter number after a longer one leaves none of the longer's digits.
TEST_F(DisplayTest, AShorterNumberClearsTheLongerOne) {
  make_database("DB", {{"C", 1}}, std::string(10000000, 'x'));
  type("db\rs10000000\rs1\re");
  display_records();
  EXPECT_EQ(term.paused_screens.size(), 0u);
  EXPECT_EQ(row(6), "          Record #1" + std::string(61, ' '));
}

TEST_F(DisplayTest, StrayBytesAreNotARecord) {
  make_database("DB", {{"TEN", 10}}, std::string(25, 'z'));
  type("db\re");
  display_records();
  EXPECT_EQ(text_at(4, 31, 17), "TOTAL RECORDS = 2");
}

TEST_F(DisplayTest, TooShortFileHasNoRecords) {
  make_database("DB", {{"TEN", 10}}, "short");
  type("db\r");
  display_records();
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(text_at(4, 26, 26), "*** NO RECORDS IN FILE ***");
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(fs.open_count, 0);
}

TEST_F(DisplayTest, FortyThousandRecordsAreServedWhole) {
  std::string records;
  char buf[32];
  for (int i = 1; i <= 40000; i++) {
    std::snprintf(buf, sizeof buf, "%05d", i);
    records += buf;
  }
  make_database("BIG", {{"NUMBER", 5}}, records);
  type("big\rs40000\r");
  type("pnne");
  display_records();
  EXPECT_EQ(text_at(4, 31, 21), "TOTAL RECORDS = 40000");
  EXPECT_EQ(text_at(6, 10, 13), "Record #40000");
  EXPECT_EQ(text_at(8, 10, 5), "40000");
  EXPECT_EQ(bells(), 1);
}

TEST_F(DisplayTest, StoredControlBytesShowAsQuestionMarks) {
  make_database("DB", {{"F", 6}}, std::string("a\x07\x1b\n\xc3z", 6));
  type("db\re");
  display_records();
  EXPECT_EQ(text_at(8, 10, 6), "a????z");
  EXPECT_EQ(bells(), 0);
  EXPECT_EQ(fs.get("DB.DBS"), std::string("a\x07\x1b\n\xc3z", 6));
}

TEST_F(DisplayTest, ShortReadIsReportedNotShown) {
  numbered(3);
  FaultyFileSystem faulty(fs);
  set_file_system(&faulty);
  faulty.only = ".DBS";
  faulty.fail_at(2, Fault::ShortRead);
  type("db\rn");
  type("e");
  display_records();
  EXPECT_TRUE(faulty.injected);
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(19).substr(26, 28), "*** ERROR READING RECORD ***");
  EXPECT_EQ(fs.open_count, 0);
}

// Display only reads: a database that cannot be written is browsed all the
// same.
TEST_F(DisplayTest, ReadOnlyDatabaseIsBrowsed) {
  numbered(2);
  fs.files["DB.DBS"]->read_only = true;
  type("db\rne");
  display_records();
  EXPECT_TRUE(term.paused_screens.empty());
  EXPECT_EQ(shown(), "Record #2       |rec02abc");
  EXPECT_EQ(fs.open_count, 0);
}

// CP1258 stores ệ as ê and U+0323: shown as the one letter in its base's
// cell, the mark's cell blank, so that the bytes keep their columns; a mark
// that makes no letter with the one before it (x) is '?', as any byte that
// cannot be shown.
TEST_F(DisplayTest, LettersStoredWithTheirMarksShowComposed) {
  InLocale utf8("C.UTF-8");
  make_database("DB", {{"F", 8}}, "Vi\xea\xf2tx\xf2 ");
  fs.put("DB.CPG", "CP1258\n");
  type("db\re");
  display_records();
  EXPECT_EQ(text_at(8, 10, 8), "Việ tx? ");
}

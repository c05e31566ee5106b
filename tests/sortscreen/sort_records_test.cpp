/*
 * Drives the sort screen from end to end. A test stores a database, queues the answers for file,
 * direction and field with type(), and then calls sort_records(), which reads them back as
 * keystrokes. The checks afterwards look at the final screen, at the screens kept in
 * paused_screens, and at the bytes of the record file. Error paths swap in a failing allocator or
 * another file system before the call. Screen rows and columns count from 0, so the field prompt
 * is row 7 and the sorting line row 10.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "sortscreen/sort.h"
#include "support/test_support.h"

// Adds to the shared screen fixture one small database, P, whose content a test can read back in
// one call.
class SortScreenTest : public ScreenTest {
 protected:
  // Each record is six bytes, five of NAME padded with spaces and one of N, so records passed in
  // must keep those widths. The default order, bob, Al, cy, is sorted neither up nor down, so an
  // ascending sort has to move something.
  void people(const std::string& records =
                  "bob  2"
                  "Al   1"
                  "cy   3") {
    make_database("P", {{"NAME", 5}, {"N", 1}}, records);
  }
  std::string file() const { return fs.get("P.DBS"); }
};

// The answers are given in small letters, yet they find file P and field NAME. An undisturbed run
// pauses nowhere, hides the cursor and leaves no file open.
TEST_F(SortScreenTest, PromptsAndTheSortingLine) {
  people();
  type("p\ra\rname\r");
  sort_records();
  expect_picture(R"(
                                 SORT RECORDS
________________________________________________________________________________



                         <A>cending or <D>ecending: a

                          Sort Field: name


                              Sorting............
)");
  EXPECT_EQ(file(),
            "Al   1"
            "bob  2"
            "cy   3");
  EXPECT_TRUE(term.paused_screens.empty());
  EXPECT_FALSE(screen().cursor_shown);
  EXPECT_EQ(fs.open_count, 0);
}

// Just a d or D as the very first character gives descending order. "Descending" passes on its
// first letter, while "x" and even " d" with its leading space sort ascending.
TEST_F(SortScreenTest, DirectionAnswers) {
  struct Case {
    const char* answer;
    const char* sorted;
  } cases[] = {
      {"d", "3cy  2bob 1Al  "}, {"D", "3cy  2bob 1Al  "}, {"Descending", "3cy  2bob 1Al  "},
      {"A", "1Al  2bob 3cy  "}, {"x", "1Al  2bob 3cy  "}, {" d", "1Al  2bob 3cy  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    make_database("P", {{"N", 1}, {"NAME", 4}}, "2bob 1Al  3cy  ");
    type("p\r");
    type(c.answer);
    type("\rnam\r");  // NAM begins with the whole name N
    sort_records();
    EXPECT_EQ(fs.get("P.DBS"), c.sorted);
    // No key may be left over: a long answer such as "Descending" must be read up to its return
    // and not spill into the field prompt.
    EXPECT_TRUE(term.keys.empty());
  }
}

// An empty answer leaves the screen without sorting. In the first run the second return is the
// empty direction, so the field prompt never appears; in the second run a field of three spaces
// counts as empty, so row 10 stays without its sorting line.
TEST_F(SortScreenTest, EmptyDirectionOrFieldReturns) {
  people();
  type("p\r\r");
  sort_records();
  EXPECT_TRUE(term.keys.empty());
  EXPECT_EQ(row(7), std::string(80, ' '));  // no field asked
  type("p\rd\r   \r");
  sort_records();
  EXPECT_TRUE(term.keys.empty());
  EXPECT_EQ(row(10), std::string(80, ' '));
  EXPECT_EQ(file(),
            "bob  2"
            "Al   1"
            "cy   3");
  EXPECT_EQ(fs.writes, 0);
}

// The three one-letter columns are arranged so that the result tells which field was used. NAME
// gives abc, bca, cab; NAMES would give cab, abc, bca; LAST NAME gives bca, cab, abc.
TEST_F(SortScreenTest, FieldNamesAreFoundByTheirWholeStoredName) {
  struct Case {
    const char* typed;
    const char* sorted;
  } cases[] = {
      {"name",
       "abc"
       "bca"
       "cab"},
      {"names",
       "abc"
       "bca"
       "cab"},  // NAMES begins with NAME, defined first
      {"  Names  x",
       "abc"
       "bca"
       "cab"},
      {"lastname",
       "bca"
       "cab"
       "abc"},  // the word begins with LAST
      {"last name",
       "bca"
       "cab"
       "abc"},  // the first word is LAST
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    make_database("F", {{"NAME", 1}, {"NAMES", 1}, {"LAST NAME", 1}},
                  "bca"
                  "abc"
                  "cab");
    type("f\ra\r");
    type(c.typed);
    type("\r");
    sort_records();
    EXPECT_EQ(fs.get("F.DBS"), c.sorted);
    EXPECT_TRUE(term.paused_screens.empty());
  }
}

// NAM is shorter than both stored names, so neither is a beginning of it and the field is refused.
// The second answer is a field name alone, since the direction is not asked again.
TEST_F(SortScreenTest, UnknownFieldIsAskedAgainWithTheDirectionKept) {
  make_database("F", {{"NAME", 1}, {"NAMES", 1}},
                "ba"
                "ab");
  type("f\rd\rnam\r");
  type("names\r");
  sort_records();
  ASSERT_EQ(term.paused_screens.size(), 1u);
  expect_picture(R"(
                                 SORT RECORDS
________________________________________________________________________________



                         <A>cending or <D>ecending: d

                          Sort Field: nam

                           *** INVALID FIELD NAME ***
)",
                 term.paused_screens[0]);
  EXPECT_EQ(bells(), 1);
  expect_picture(R"(
                                 SORT RECORDS
________________________________________________________________________________



                         <A>cending or <D>ecending: d

                          Sort Field: names


                              Sorting............
)");
  // The file keeps its first order, and that is the proof: ascending on NAME would give ab, ba,
  // and so would descending on NAMES.
  EXPECT_EQ(fs.get("F.DBS"),
            "ba"
            "ab");  // descending on NAME
}

// The script ends after the refused name, so the next prompt throws ScriptRanDry. That freezes the
// screen at the moment the field is asked again, with the old answer and the message already
// wiped.
TEST_F(SortScreenTest, ClearsRowsSevenToTwentyFourAfterTheMessage) {
  people();
  type("p\ra\rzzz\r");
  EXPECT_THROW(sort_records(), ScriptRanDry);
  expect_picture(R"(
                                 SORT RECORDS
________________________________________________________________________________



                         <A>cending or <D>ecending: a

                          Sort Field:
)");
}

// The 31 bytes are two records of 15 and one byte over, which must stay last and unchanged.
TEST_F(SortScreenTest, StrayTailStaysAndSortingTwiceWritesNothing) {
  make_database("S", {{"K", 15}},
                std::string("zzzzzzzzzzzzzzz"
                            "aaaaaaaaaaaaaaa"
                            "!",
                            31));
  type("s\ra\rk\r");
  sort_records();
  EXPECT_EQ(fs.get("S.DBS"), std::string("aaaaaaaaaaaaaaa"
                                         "zzzzzzzzzzzzzzz"
                                         "!",
                                         31));
  // The first sort did write, so the count is cleared here to measure the second run alone, on a
  // file already in order.
  fs.writes = 0;
  type("s\ra\rk\r");
  sort_records();
  EXPECT_EQ(fs.writes, 0);
}

// With records of five bytes, "" and "123" hold no whole record and "12345" holds one. The sorting
// line is still shown, but nothing is written.
TEST_F(SortScreenTest, NoRecordsOrOneRecordShowTheSortingLine) {
  for (const char* records : {"", "12345", "123"}) {
    SCOPED_TRACE(records);
    make_database("S", {{"K", 5}}, records);
    type("s\ra\rk\r");
    sort_records();
    EXPECT_EQ(text_at(10, 30, 19), "Sorting............");
    EXPECT_EQ(fs.get("S.DBS"), records);
    EXPECT_EQ(fs.writes, 0);
  }
}

// The fields add up to 3 + 60 + 37 = 100 bytes, so 400 records make 40000 bytes. They are stored
// from 400 down to 1, and the zeros in front make byte order agree with number order.
TEST_F(SortScreenTest, FortyThousandBytesAreFourHundredRecords) {
  std::string records;
  for (int i = 400; i >= 1; i--) {
    // One byte more than the record, for the zero that snprintf puts at the end.
    char r[101];
    std::snprintf(r, sizeof r, "%03d%097d", i, 0);
    records += r;
  }
  make_database("BIG", {{"KEY", 3}, {"REST", 60}, {"MORE", 37}}, records);
  type("big\ra\rkey\r");
  sort_records();
  std::string sorted = fs.get("BIG.DBS");
  ASSERT_EQ(sorted.size(), 40000u);
  for (int i = 1; i <= 400; i++) {
    char key[4];
    std::snprintf(key, sizeof key, "%03d", i);
    ASSERT_EQ(sorted.substr((i - 1) * 100, 3), key);
  }
}

TEST_F(SortScreenTest, NoMemoryForTheTwoRecords) {
  people();
  type("p\ra\rname\r");
  // Just this allocator is replaced; the other options keep their defaults. The failure is
  // reported on row 8, and the record file must be closed and unchanged.
  sort_records({.allocate_record_buffer = [](size_t) -> void* { return nullptr; }});
  EXPECT_EQ(row(8), "Error: insufficient memory for two records." + std::string(37, ' '));
  EXPECT_EQ(file(),
            "bob  2"
            "Al   1"
            "cy   3");
  EXPECT_EQ(fs.open_count, 0);
}

// Without the memory of the sort's plan nothing moves (the quicksort on the
// file would keep no journal), and the screen says how much it needs.
TEST_F(SortScreenTest, NoMemoryForThePlanSaysHowMuch) {
  people();
  type("p\ra\rname\r");
  sort_records({.allocate_plan_memory = [](size_t) -> void* { return nullptr; }});
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(11),
            "Error: insufficient memory to sort: 65656 bytes needed." + std::string(25, ' '));
  EXPECT_EQ(file(),
            "bob  2"
            "Al   1"
            "cy   3");
  // Both names must be absent, so a refused sort leaves no side file next to the data.
  EXPECT_FALSE(fs.exists("P.SRJ") || fs.exists("P.SRT"));
  EXPECT_EQ(fs.open_count, 0);
}

TEST_F(SortScreenTest, ReadErrorIsShownAndTheRecordsKept) {
  make_database("P", {{"K", 1}, {"N", 1}}, "e1d2c3b4a5");
  FaultyFileSystem faulty(fs);
  set_file_system(&faulty);
  faulty.fail_at(6, Fault::ShortRead);
  type("p\ra\rk\r");
  sort_records();
  EXPECT_TRUE(faulty.injected);
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(11), "Error on read" + std::string(67, ' '));
  std::string after = fs.get("P.DBS");
  // The order at the point of failure is not part of the promise, so the bytes are sorted before
  // comparing. The check is that none was lost or doubled: the digits come first, then the
  // letters.
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, "12345abcde");
  EXPECT_EQ(fs.open_count, 0);
}

// The generator's unsigned arithmetic wraps around, so every run makes the same records.
// Twenty-six keys over 40000 records mean long stretches of ties.
TEST_F(SortScreenTest, FortyThousandRecordsAreSortedWhole) {
  std::string records;
  uint32_t x = 12345;
  for (int i = 0; i < 40000; i++) {
    x = x * 1103515245 + 12345;
    records += static_cast<char>('A' + (x >> 16) % 26);
    records += static_cast<char>('0' + i % 10);
  }
  make_database("BIG", {{"KEY", 1}, {"TAG", 1}}, records);
  type("big\rd\rkey\r");
  sort_records();
  std::string sorted = fs.get("BIG.DBS");
  ASSERT_EQ(sorted.size(), records.size());
  // Records are two bytes with the key first, so stepping by 2 compares neighbouring keys. Equal
  // keys are allowed, hence GE.
  for (size_t i = 2; i < sorted.size(); i += 2) ASSERT_GE(sorted[i - 2], sorted[i]) << i;
  std::sort(sorted.begin(), sorted.end());
  std::sort(records.begin(), records.end());
  EXPECT_EQ(sorted, records);
}

// The first reads of the sort fail: the file is not taken for sorted, the
// read error is said, and nothing is written.
TEST_F(SortScreenTest, FailedFirstReadIsAReadErrorNotAnOrderedFile) {
  make_database("P", {{"K", 1}}, "cab");
  FaultyFileSystem faulty(fs);
  faulty.only = ".DBS";
  set_file_system(&faulty);
  faulty.fail_at(1, Fault::ShortRead);
  type("p\ra\rk\r");
  sort_records();
  EXPECT_TRUE(faulty.injected);
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(11), "Error on read" + std::string(67, ' '));
  // The records were out of order to begin with, so unchanged bytes together with the error show
  // that the sort gave up rather than found nothing to do.
  EXPECT_EQ(fs.get("P.DBS"), "cab");
  EXPECT_EQ(fs.open_count, 0);
}

namespace {
// The real disk, with the record file emptied by "another program" between
// the sort's count and its sort.
class EmptiedUnderneath : public ForwardingFileSystem {
 public:
  // Wraps whichever file system is current at construction, so the real disk has to be selected
  // before an object of this class is made.
  EmptiedUnderneath() : ForwardingFileSystem(file_system()) {}
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override {
    // The name is tested first, so opening other files does not advance the count. The temporary
    // stream truncates the file and closes at the end of the statement, before the open below is
    // passed on.
    if (name.find(".DBS") != std::string::npos && ++record_opens == 2)
      std::ofstream(name, std::ios::trunc);
    return inner_.open(name, mode);
  }
  int record_opens = 0;
};
}  // namespace

// Emptied by another program while the questions were asked: the sort
// counts again under its lock and finds nothing to do. (A file cut short
// under the engine's mapping is a read error: see the engine's tests.)
TEST_F(SortScreenTest, FileEmptiedAfterTheQuestionsIsCountedAgain) {
  // Two records in the wrong order, so a sort relying on the earlier count would have work to do.
  // The first open of P.DBS is for that count, the second for the sort.
  TempDir dir;
  dir.write("P.FLD", definition_bytes({{"K", 4096}}));
  dir.write("P.DBS", std::string(4096, 'b') + std::string(4096, 'a'));
  set_file_system(nullptr);
  EmptiedUnderneath emptied;
  set_file_system(&emptied);
  type("p\ra\rk\r");
  sort_records();
  EXPECT_EQ(emptied.record_opens, 2);
  EXPECT_TRUE(term.paused_screens.empty());
  EXPECT_EQ(text_at(10, 30, 19), "Sorting............");
  EXPECT_EQ(dir.read("P.DBS"), "");
  // Deselects the local wrapper before it goes out of scope.
  set_file_system(nullptr);
}

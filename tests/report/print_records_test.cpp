#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>

#include "report/print_report.h"
#include "report/record_selection.h"
#include "report/report.h"
#include "report/report_dialog.h"
#include "report/report_layout.h"
#include "report/report_pages.h"
#include "support/test_support.h"

// Every report is printed both ways: laid out on a thread of its own ahead
// of the printer where the machine has a core to spare, and on one core
// between the writes.
enum class Cores { Machine, One };

class PrintTest : public ScreenTest, public ::testing::WithParamInterface<Cores> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (GetParam() == Cores::One) one_core.emplace();
  }
  void TearDown() override {
    one_core.reset();
    ScreenTest::TearDown();
  }
  std::optional<OnOneCore> one_core;

  struct Column {
    std::string field, width, heading;
  };
  // Types the whole dialog: heading, date, columns, then "a" or a selection
  // ("s" and its three answers), then Enter at the go-ahead.
  void lay_out(const std::string& heading, const std::vector<Column>& columns,
               const std::string& scope = "a", const std::string& date = "1/2/83") {
    type("db\r" + heading + "\r" + date + "\r");
    for (const Column& c : columns) type(c.field + "\r" + c.width + "\r" + c.heading + "\r");
    if (columns.size() < 10) type("\r");
    type(scope);
    type("\r");
  }
  std::string prn() const { return fs.get("prn"); }
  // Records of four digits: 0000, 0001, ... 9999, 0000, ...
  static std::string numbered(int n) {
    std::string records;
    char r[8];
    for (int i = 0; i < n; i++) {
      std::snprintf(r, sizeof r, "%04d", i % 10000);
      records += r;
    }
    return records;
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
  // Long reports compared where they first differ: a diff of megabytes
  // would take the test's whole time.
  static testing::AssertionResult same_bytes(const std::string& got, const std::string& expected) {
    const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    if (g == got.end() && e == expected.end()) return testing::AssertionSuccess();
    const size_t at = g - got.begin();
    const size_t from = at < 40 ? 0 : at - 40;
    return testing::AssertionFailure()
           << got.size() << " bytes against " << expected.size() << ", first different at " << at
           << ":\n got " << testing::PrintToString(got.substr(from, 80)) << "\n expected "
           << testing::PrintToString(expected.substr(from, 80));
  }
  // The record lines on each page (lines ended by a lone LF after the
  // column heading line).
  static std::vector<int> records_per_page(const std::string& bytes) {
    std::vector<int> pages;
    size_t start = 0;
    for (size_t ff; (ff = bytes.find('\f', start)) != std::string::npos; start = ff + 1) {
      std::string page = bytes.substr(start, ff - start);
      size_t body = page.find("\r\n\r\n", page.find("\n\n\n") + 3);
      pages.push_back(count(page.substr(body + 4), "\n"));
    }
    return pages;
  }
};

TEST_P(PrintTest, ExactBytesOfASmallReport) {
  make_database("DB", {{"NAME", 6}, {"CITY", 4}},
                "ann   rome"
                "bob   oslo"
                "cy    nice");
  lay_out("staff list", {{"name", "", ""}, {"city", "8", "Town"}}, "a", "12/31/1983");
  print_records();
  EXPECT_EQ(prn(),
            "\n\nPage 1\r\n12/31/19\r\n\r\n\r\n  STAFF LIST\n\n\n"
            "NAME   Town    \r\n\r\n"
            "ann    rome    \n"
            "bob    oslo    \n"
            "cy     nice    \n"
            "\f");
  EXPECT_EQ(text_at(11, 33, 15), "Printing.......");
  EXPECT_EQ(text_at(24, 31, 18), "Press <X> to Abort");
  EXPECT_TRUE(term.keys.empty());
  EXPECT_EQ(fs.open_count, 0);
  EXPECT_TRUE(term.paused_screens.empty());
}

TEST_P(PrintTest, SecondReportIsAppended) {
  make_database("DB", {{"N", 1}}, "xy");
  fs.put("prn", "earlier");
  lay_out("h", {{"n", "", ""}});
  print_records();
  const std::string report = prn().substr(7);
  EXPECT_EQ(prn().substr(0, 7), "earlier");
  lay_out("h", {{"n", "", ""}});
  print_records();
  EXPECT_EQ(prn(), "earlier" + report + report);
}

TEST_P(PrintTest, Pages) {
  struct Case {
    const char* what;
    int records;
    std::vector<std::pair<std::string, int>> fields;  // the columns take them all
    std::string scope;
    std::vector<int> pages;
  };
  const std::vector<std::pair<std::string, int>> sixty = {{"F", 60}},
                                                 eighty_one = {{"F", 60}, {"G", 21}},
                                                 eighty = {{"F", 60}, {"G", 20}},
                                                 one_sixty = {{"F", 60}, {"G", 60}, {"H", 40}};
  const Case cases[] = {
      {"empty file", 0, sixty, "a", {0}},
      {"46 records at W = 60", 46, sixty, "a", {46}},
      {"47 records at W = 60", 47, sixty, "a", {47, 0}},
      {"W = 81: two lines a record", 50, eighty_one, "a", {23, 23, 4}},
      {"W = 80: still one line a record", 50, eighty, "a", {47, 3}},
      {"W = 160: two lines a record", 50, one_sixty, "a", {23, 23, 4}},
      {"selective, none meets", 30, sixty, "sf\req\rnone\r", {0}},
      {"selective, 200 on page 1", 200, sixty, "sf\rmt\r\r", {200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int length = 0;
    for (auto& f : c.fields) length += f.second;
    make_database("DB", c.fields, std::string(static_cast<size_t>(c.records) * length, 'r'));
    fs.files.erase("prn");
    std::vector<Column> columns;
    for (auto& f : c.fields) columns.push_back({f.first, "", ""});
    lay_out("h", columns, c.scope);
    print_records();
    EXPECT_EQ(records_per_page(prn()), c.pages);
    EXPECT_EQ(count(prn(), "\f"), static_cast<int>(c.pages.size()));
    EXPECT_EQ(count(prn(), "Page "), static_cast<int>(c.pages.size()));
    EXPECT_EQ(prn().back(), '\f');
    EXPECT_TRUE(term.keys.empty());
  }
}

TEST_P(PrintTest, HeadingCentredOnTheWidth) {
  const std::string heading = "ABCDEFGHIJKLMNOPQRST";
  for (auto [width, spaces] : {std::pair{"60", 20}, {"100", 30}, {"15", 0}}) {
    SCOPED_TRACE(width);
    make_database("DB", {{"F", 5}});
    fs.files.erase("prn");
    lay_out(heading, {{"f", width, ""}});
    print_records();
    EXPECT_EQ(prn().substr(22, spaces + 21), std::string(spaces, ' ') + heading + "\n");
  }
}

TEST_P(PrintTest, ColumnsCutAndPad) {
  make_database("DB", {{"WIDE", 20}, {"NARROW", 4}},
                "abcdefghijklmnopqrst"
                "wxyz");
  lay_out("h", {{"wide", "10", ""}, {"narrow", "10", "HEADINGTEN"}, {"narrow", "", "N"}});
  print_records();
  const std::string bytes = prn();
  // WIDE cut to its 10 bytes and a space; NARROW padded to 10; a heading as
  // wide as its column touches the next.
  EXPECT_NE(bytes.find("WIDE       HEADINGTENN    \r\n\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("abcdefghij wxyz      wxyz \n"), std::string::npos) << bytes;
}

TEST_P(PrintTest, PartialRecordIsPrintedWithSpaces) {
  make_database("DB", {{"A", 3}, {"B", 3}},
                "abcdef"
                "gh");
  lay_out("h", {{"a", "", ""}, {"b", "", ""}});
  print_records();
  EXPECT_NE(prn().find("abc def \ngh      \n\f"), std::string::npos);
}

TEST_P(PrintTest, DialogDefaultsAndCuts) {
  struct Case {
    const char* field;
    const char* width;
    const char* heading;
    int print_width, data_width;
    const char* stored;
  } cases[] = {
      {"name", "3", "", 3, 3, "NAM"},
      {"namex", "30", "", 30, 20, "NAMEX"},
      {"name", "", "", 20, 20, "NAME"},
      {"name", "0", "two words", 20, 20, "two"},
      {"name", "abc", "", 20, 20, "NAME"},
      {"name", "-4", "", 20, 20, "NAME"},
      {"name", "5x", "", 5, 5, "NAME"},
      {"zip", "8", "POSTCODE", 8, 5, "POSTCODE"},
      {"zip", "8", "POSTALCODE", 8, 5, "POSTA"},
      {"zip", "", "ABCDEFGHIJKLMNOPQRS", 5, 5, "ABCDE"},
      {"zip", "40", "ABCDEFGHIJKLMNOPQRS", 40, 5, "ABCDEFGHIJKLMNO"},
      // At most the column's 16 bits; a larger answer is as none.
      {"zip", "32767", "", 32767, 5, "ZIP"},
      {"zip", "32768", "", 5, 5, "ZIP"},
      {"zip", "999999999", "", 5, 5, "ZIP"},
      {"zip", "99999999999999999999", "", 5, 5, "ZIP"},
      {"zip", "9223372036854775808", "", 5, 5, "ZIP"},
  };
  const Database db("DB", {{"NAME", 20}, {"ZIP", 5}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.width + " " + c.heading);
    type("Sales\r\r \r12/31/1983\r");
    type(std::string(c.field) + "\r" + c.width + "\r" + c.heading + "\r\r");
    const ReportLayout layout = read_report_layout(db);
    EXPECT_EQ(layout.report_heading, "SALES");
    EXPECT_EQ(layout.report_date, "12/31/19");
    ASSERT_EQ(layout.report_columns.size(), 1u);
    EXPECT_EQ(layout.report_columns[0].print_width, c.print_width);
    EXPECT_EQ(layout.report_columns[0].data_width, c.data_width);
    EXPECT_EQ(layout.report_columns[0].heading, c.stored);
    EXPECT_TRUE(term.keys.empty());
  }
  // The same through the screen, with X at the go-ahead: nothing printed.
  make_database("DB", {{"NAME", 20}, {"ZIP", 5}});
  type("db\rSales\r12/31/1983\rname\r3\r\r\rax");
  print_records();
  EXPECT_FALSE(fs.exists("prn"));
  EXPECT_EQ(fs.open_count, 0);
  EXPECT_TRUE(term.keys.empty());
}

TEST_P(PrintTest, HeadingLineShowsAsTypedAndStopsAtForty) {
  make_database("DB", {{"NAME", 20}});
  type("db\r");
  type("Sales" + std::string(40, 'q') + "\r1\r\r");
  print_records();
  EXPECT_EQ(fs.open_count, 0);  // no first field: no report
  EXPECT_FALSE(fs.exists("prn"));

  const Database db("DB", {{"NAME", 20}});
  type("Sales" + std::string(40, 'q') + "\r1\r\r");
  EXPECT_EQ(read_report_layout(db).report_heading, "SALES" + std::string(35, 'Q'));
  type("Sales" + std::string(40, 'q') + "\r");
  EXPECT_THROW(read_report_layout(db), ScriptRanDry);  // at the date
  EXPECT_EQ(text_at(7, 0, 57), "REPORT HEADING: Sales" + std::string(35, 'q') + " ");
  type("\r1\r\r");
  EXPECT_EQ(read_report_layout(db).report_heading, " ");
}

TEST_P(PrintTest, TenColumnsAtMost) {
  make_database("DB", {{"A", 1}}, "z");
  type("db\rh\rd\r");
  for (int i = 0; i < 10; i++) type("a\r\r\r");
  type("a\r");
  print_records();
  EXPECT_NE(prn().find("\nz z z z z z z z z z \n"), std::string::npos);
  EXPECT_EQ(text_at(7, 0, 17), std::string(17, ' '));  // no eleventh prompt
}

TEST_P(PrintTest, InvalidFieldNameIsAskedAgain) {
  make_database("DB", {{"A", 3}, {"AB", 2}});
  type("db\rh\rd\rzz\r");
  type("ab\r\r\r\rax");
  print_records();
  ASSERT_EQ(term.paused_screens.size(), 1u);
  const Screen& during = term.paused_screens[0];
  EXPECT_EQ(during.row_text(8).substr(0, 27), "*** INVALID FIELD NAME *** ");
  EXPECT_EQ(during.row_text(7).substr(0, 19), "Print Field #1: zz ");
  type("h\rd\rzz\rab\r\r\r\r");
  const ReportLayout layout = read_report_layout(Database("DB", {{"A", 3}, {"AB", 2}}));
  ASSERT_EQ(layout.report_columns.size(), 1u);
  EXPECT_EQ(layout.report_columns[0].offset, 0);  // AB finds A
  EXPECT_EQ(layout.report_columns[0].data_width, 3);
}

TEST_P(PrintTest, InvalidFieldNameErasesItsLines) {
  make_database("DB", {{"A", 3}});
  type("db\rh\rd\rzz\r");
  EXPECT_THROW(print_records(), ScriptRanDry);
  EXPECT_EQ(row(7), "Print Field #1: " + std::string(64, ' '));
  EXPECT_EQ(row(8), std::string(80, ' '));
  EXPECT_EQ(screen().row, 7);
  EXPECT_EQ(screen().col, 16);
}

TEST_P(PrintTest, SelectionPromptsAndMessages) {
  make_database("DB", {{"NAME", 5}},
                "SMITH"
                "JONES");
  type("db\rh\rd\rname\r\r\r\r");
  type("s");
  type("city\r");  // no such field
  type("name\r");
  type("<LT>\r");  // read as "<L": illegal
  type("eq\r");
  type("SMITH\r\r");
  print_records();
  ASSERT_EQ(term.paused_screens.size(), 2u);
  expect_picture(R"(
                                 PRINT RECORDS
________________________________________________________________________________





Enter Select Field: city
*** INVALID FIELD NAME ***
)",
                 term.paused_screens[0]);
  expect_picture(R"(
                                 PRINT RECORDS
________________________________________________________________________________





Enter Select Field: name
    Enter Operator: <LT>
*** ILLEGAL OPERATOR ***











________________________________________________________________________________

       <LT> = LESS THAN  <MT> = MORE THAN  <EQ> = EQUAL  <NE> = NOT EQUAL
              <LE> = LESS THAN OR EQUAL  <ME> = MORE THAN OR EQUAL
)",
                 term.paused_screens[1]);
  EXPECT_NE(prn().find("SMITH \n\f"), std::string::npos);
  EXPECT_EQ(prn().find("JONES"), std::string::npos);
  type("city\rname\r<LT>\req\rSMITH\r");
  std::optional<RecordSelection> selection = read_selection(Database("DB", {{"NAME", 5}}));
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->select_op, SelectOperator::EQ);
  EXPECT_EQ(selection->select_criteria, "SMITH");
  EXPECT_EQ(selection->select_offset, 0);
}

TEST_P(PrintTest, ScopeKeys) {
  for (int key : {int('a'), int('A'), KEY_ENTER, int('q'), KEY_F1}) {
    make_database("DB", {{"N", 1}}, "x");
    type("db\rh\rd\rn\r\r\r\r");
    press(key);
    type("x");
    print_records();
    EXPECT_TRUE(term.keys.empty());
    press(key);
    EXPECT_EQ(choose_record_scope(), RecordScope::All);
  }
  for (const char* s : {"s", "S"}) {
    type("db\rh\rd\rn\r\r\r\r");
    type(s);
    type("\r");  // an empty select field abandons the report
    print_records();
    EXPECT_TRUE(term.keys.empty());
    type(s);
    EXPECT_EQ(choose_record_scope(), RecordScope::Selective);
    EXPECT_FALSE(fs.exists("prn"));
    EXPECT_EQ(fs.open_count, 0);
  }
  type("db\rh\rd\rn\r\r\r\rsn\r\r");  // an empty operator abandons it too
  print_records();
  EXPECT_TRUE(term.keys.empty());
  EXPECT_FALSE(fs.exists("prn"));
}

TEST_P(PrintTest, GoAheadIgnoresOtherKeys) {
  make_database("DB", {{"N", 1}}, "x");
  lay_out("h", {{"n", "", ""}});
  term.keys.pop_back();  // no Enter yet
  type("q");
  press(KEY_F2);
  EXPECT_THROW(print_records(), ScriptRanDry);
  expect_picture(R"(
                                 PRINT RECORDS
________________________________________________________________________________




















________________________________________________________________________________

                  Press <X> to Abort, <ENTER> to begin printing
)");
  EXPECT_EQ(bells(), 0);
  EXPECT_FALSE(fs.exists("prn"));
}

// The keyboard is looked at after every 256th record.
TEST_P(PrintTest, AbortQuestion) {
  make_database("DB", {{"N", 4}}, numbered(2000));
  // After record 256 the poll finds x; N goes on. After record 768 a k is
  // taken and dropped; after record 1024, X then Y.
  lay_out("h", {{"n", "", ""}});
  print_records();
  const std::string whole = prn();
  fs.files.erase("prn");
  lay_out("h", {{"n", "", ""}});
  type("xqn");
  press(ScriptTerminal::NO_KEY);
  type("kX?y");
  print_records();
  EXPECT_TRUE(term.keys.empty());
  // Every byte up to the line of record 1023, as if no key had come.
  EXPECT_EQ(prn(), whole.substr(0, whole.find("1023 \n") + 6) + "\f");
  EXPECT_EQ(fs.open_count, 0);
}

namespace {

// A printer that takes its first bytes, then nothing (a spooler fallen
// behind) until it has been waited for `stall` times; 0: never again.
class StallingPrinter : public ForwardingPrinter {
 public:
  StallingPrinter(std::unique_ptr<PrinterOutput> inner, long first, int stall)
      : ForwardingPrinter(std::move(inner)), first_(first), stall_(stall) {}
  Result<long> write_available(const void* buffer, long count) override {
    if (first_ > 0) {
      Result<long> n = inner_->write_available(buffer, std::min(count, first_));
      if (n.is_ok()) first_ -= *n;
      return n;
    }
    if (stall_ > 0 && waits_ >= stall_) return inner_->write_available(buffer, count);
    return 0L;
  }
  Result<bool> wait_writable(int) override {
    waits_++;
    return false;
  }

 private:
  long first_;
  int stall_, waits_ = 0;
};

class StallingFileSystem : public ForwardingFileSystem {
 public:
  StallingFileSystem(FileSystem& inner, long first, int stall)
      : ForwardingFileSystem(inner), first_(first), stall_(stall) {}
  Result<std::unique_ptr<PrinterOutput>> open_printer(const std::string& name) override {
    Result<std::unique_ptr<PrinterOutput>> printer = ForwardingFileSystem::open_printer(name);
    if (!printer.is_ok()) return printer;
    return std::unique_ptr<PrinterOutput>(
        std::make_unique<StallingPrinter>(std::move(*printer), first_, stall_));
  }

 private:
  long first_;
  int stall_;
};

}  // namespace

// X, then Y while the printer has stopped in the middle of a line: the line
// is finished and the form feed written once the printer takes bytes again;
// what was never begun is dropped. X and Y once more while the form feed
// waits give it up.
TEST_P(PrintTest, AStoppedReportFinishesItsLineForASlowPrinter) {
  make_database("DB", {{"N", 60}}, std::string(60 * 2000, 'r'));
  lay_out("h", {{"n", "", ""}});
  print_records();
  const std::string whole = prn();
  const std::string begun = whole.substr(0, whole.find('\n', 4096) + 1);
  for (bool reads_again : {true, false}) {
    SCOPED_TRACE(reads_again);
    fs.files.erase("prn");
    StallingFileSystem stalling(fs, 4096, reads_again ? 200 : 0);
    set_file_system(&stalling);
    lay_out("h", {{"n", "", ""}});
    // X at record 256, when the printer takes 4 KiB and stops; the keyboard
    // is watched: X, then Y.
    type(reads_again ? "XXy" : "XXyXy");
    print_records();
    EXPECT_TRUE(term.keys.empty());
    EXPECT_EQ(prn(), reads_again ? begun + "\f" : whole.substr(0, 4096));
    EXPECT_TRUE(term.paused_screens.empty());
    EXPECT_EQ(fs.open_count, 0);
    set_file_system(&fs);
  }
}

TEST_P(PrintTest, AbortQuestionScreen) {
  make_database("DB", {{"N", 4}}, numbered(300));
  lay_out("h", {{"n", "", ""}});
  type("x");
  EXPECT_THROW(print_records(), ScriptRanDry);
  expect_picture(R"(
                                 PRINT RECORDS
________________________________________________________________________________



















                     Abort and return to Main Menu (Y/N?)
________________________________________________________________________________

                               Press <X> to Abort
)");
  EXPECT_TRUE(screen().cursor_shown);
  // What was printed before the question is with the printer.
  EXPECT_EQ(prn().substr(prn().size() - 6), "0255 \n");
  term.keys.clear();
}

TEST_P(PrintTest, RefusedAbortRestoresThePrintingLine) {
  make_database("DB", {{"N", 4}}, numbered(300));
  lay_out("h", {{"n", "", ""}});
  type("Xn");
  print_records();
  EXPECT_EQ(row(11), std::string(35, ' ') + "Printing......." + std::string(30, ' '));
  EXPECT_EQ(row(21), std::string(80, ' '));
  EXPECT_EQ(prn().substr(prn().size() - 7), "0299 \n\f");
}

TEST_P(PrintTest, PrinterThatCannotBeOpened) {
  make_database("DB", {{"N", 1}}, "ab");
  fs.put("prn", "old");
  fs.files["prn"]->read_only = true;
  lay_out("h", {{"n", "", ""}});
  print_records();
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(19).substr(23, 33),
            "*** CANNOT OPEN PRINTER (prn) ***");
  EXPECT_EQ(fs.open_count, 0);
  EXPECT_EQ(prn(), "old");
}

// The printer is written 64 KiB at a time; a write that fails ends the
// report there, with the message.
TEST_P(PrintTest, WriteErrorEndsTheReportWithAMessage) {
  // Enough records for a few of the printer's writes, 47 a page.
  const long records = 3 * PRINTER_BUFFER / 5;
  make_database("DB", {{"N", 4}}, numbered(records));
  lay_out("h", {{"n", "", ""}});
  print_records();
  const std::string whole = prn();
  EXPECT_EQ(count(whole, "\f"), (records + 46) / 47);
  EXPECT_EQ(fs.writes, static_cast<long>(whole.size() / PRINTER_BUFFER + 1));

  fs.files.erase("prn");
  FaultyFileSystem faulty(fs);
  set_file_system(&faulty);
  faulty.fail_at(2, Fault::ShortWrite);
  lay_out("h", {{"n", "", ""}});
  print_records();
  EXPECT_TRUE(faulty.injected);
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(19).substr(24, 32), "*** ERROR WRITING TO PRINTER ***");
  EXPECT_EQ(fs.open_count, 0);
  // The first write whole, half of the second, and nothing after.
  const std::string cut = prn();
  EXPECT_GT(cut.size(), PRINTER_BUFFER);
  EXPECT_LT(cut.size(), 2 * PRINTER_BUFFER);
  EXPECT_EQ(whole.substr(0, cut.size()), cut);

  // The last word is the close: a printer (a full disk under prn, say)
  // that fails it has not got the report, and the user is told so.
  term.paused_screens.clear();
  FaultyFileSystem closing(fs);
  closing.only = "prn";
  set_file_system(&closing);
  closing.fail_at(1, Fault::CloseFails);
  lay_out("h", {{"n", "", ""}});
  print_records();
  EXPECT_TRUE(closing.injected);
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(19).substr(24, 32), "*** ERROR WRITING TO PRINTER ***");
  EXPECT_EQ(fs.open_count, 0);
  set_file_system(&fs);
}

namespace {

// A records file whose second read throws, as a failing allocation would.
class ThrowingFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  class ThrowingFile : public ForwardingFile {
   public:
    using ForwardingFile::ForwardingFile;
    Result<long> read(void* buffer, long count) override {
      if (++reads_ == 2) throw std::runtime_error("thrown while reading");
      return inner_->read(buffer, count);
    }

   private:
    int reads_ = 0;
  };
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override {
    std::unique_ptr<File> file = opened(inner_.open(name, mode));
    if (!file || name != "DB.DBS") return file;
    return std::unique_ptr<File>(std::make_unique<ThrowingFile>(std::move(file)));
  }
};

}  // namespace

// A report of many blocks, built page by page from the head of an empty
// report's one page, 47 records a page: the same bytes at every block's
// end and page's end, when X stops it in a later block, and up to where
// the reading failed.
TEST_P(PrintTest, ReportOfManyBlocks) {
  make_database("DB", {{"N", 4}});
  lay_out("h", {{"n", "", ""}});
  print_records();
  const std::string first_head = prn().substr(0, prn().size() - 1);
  ASSERT_EQ(first_head.substr(0, 8), "\n\nPage 1");
  const auto report = [&](int records) {
    std::string bytes;
    for (int page = 1, i = 0;; page++) {
      bytes += "\n\nPage " + std::to_string(page) + first_head.substr(8);
      int on_page = 0;
      char line[8];
      for (; on_page < 47 && i < records; on_page++, i++) {
        std::snprintf(line, sizeof line, "%04d \n", i % 10000);
        bytes += line;
      }
      bytes += '\f';
      if (on_page < 47) return bytes;
    }
  };
  const int records = 400000;  // 1.6 MB of records, 2.4 MB on paper
  const std::string whole = report(records);
  ASSERT_GT(whole.size(), 2 * PRINTER_BUFFER);
  make_database("DB", {{"N", 4}}, numbered(records));
  fs.files.erase("prn");
  lay_out("h", {{"n", "", ""}});
  print_records();
  EXPECT_TRUE(same_bytes(prn(), whole));
  EXPECT_EQ(fs.open_count, 0);

  // X at the 1000th look, after 256000 records; then Y.
  fs.files.erase("prn");
  lay_out("h", {{"n", "", ""}});
  press(ScriptTerminal::NO_KEY, 999);
  type("Xy");
  print_records();
  EXPECT_TRUE(term.keys.empty());
  const std::string through_255999 = report(256000);
  EXPECT_TRUE(
      same_bytes(prn(), through_255999.substr(0, through_255999.rfind("5999 \n") + 6) + "\f"));

  // The second read fails part way: the report ends with the records read
  // whole before it, and says the reading failed.
  fs.files.erase("prn");
  FaultyFileSystem faulty(fs);
  set_file_system(&faulty);
  faulty.only = "DB.DBS";
  faulty.fail_at(2, Fault::ShortRead);
  lay_out("h", {{"n", "", ""}});
  print_records();
  set_file_system(&fs);
  EXPECT_TRUE(faulty.injected);
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(19).substr(26, 28), "*** ERROR READING RECORD ***");
  EXPECT_TRUE(same_bytes(prn(), report(1024 * 1024 / 4)));  // the first read
  EXPECT_EQ(fs.open_count, 0);

  // Whatever the laying out throws comes through, the record file closed.
  fs.files.erase("prn");
  ThrowingFileSystem throwing(fs);
  set_file_system(&throwing);
  lay_out("h", {{"n", "", ""}});
  EXPECT_THROW(print_records(), std::runtime_error);
  set_file_system(&fs);
  EXPECT_EQ(fs.open_count, 0);
}

TEST_P(PrintTest, BeyondThirtyTwoThousandRecords) {
  make_database("DB", {{"N", 1}}, std::string(40000, 'n'));
  type("db\rh\rd\rn\r\r\r\rsn\req\rn\r\r");
  print_records();
  EXPECT_EQ(count(prn(), "n \n"), 40000);
}

TEST_P(PrintTest, OperatorsAreReadAsTwoCapitals) {
  struct Case {
    const char* typed;
    std::optional<SelectOperator> op;  // none: illegal
  } cases[] = {{"lt", SelectOperator::LT}, {"LTX", SelectOperator::LT}, {"mt", SelectOperator::MT},
               {"Eq", SelectOperator::EQ}, {"ne", SelectOperator::NE},  {"le", SelectOperator::LE},
               {"ME", SelectOperator::ME}, {"L", std::nullopt},         {"<LT>", std::nullopt},
               {"GT", std::nullopt}};
  const Database db("DB", {{"N", 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    term.paused_screens.clear();
    make_database("DB", {{"N", 1}}, "x");
    type("db\rh\rd\rn\r\r\r\rsn\r");
    type(std::string(c.typed) + "\r");
    type(c.op ? "\rx" : "\r");  // criteria and X at the go-ahead; or empty: leave
    print_records();
    EXPECT_EQ(term.paused_screens.size(), c.op ? 0u : 1u);
    EXPECT_TRUE(term.keys.empty());
    type("n\r" + std::string(c.typed) + "\r\r");
    std::optional<RecordSelection> selection = read_selection(db);
    EXPECT_EQ(selection.has_value(), c.op.has_value());
    if (c.op && selection) {
      EXPECT_EQ(selection->select_op, *c.op);
    }
  }
}

// The printer gets the stored bytes by default; with QUARTOLE_PRINTER_CHARSET
// the values and the heading are their characters in that set, each still
// one column, '?' for what the set lacks.
TEST_P(PrintTest, PrinterCharset) {
  InLocale utf8("C.UTF-8");
  struct Case {
    const char* charset;  // nullptr: unset
    const char* heading_line;
    const char* record_lines;
  } cases[] = {
      {nullptr, " Z\x81R", "M\x81ller \n\xc4\xc4\xc4\xc4\xc4\xc4 \n"},
      {"UTF-8", " ZüR", "Müller \n────── \n"},
      {"ISO-8859-1", " Z\xfcR", "M\xfcller \n?????? \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset ? c.charset : "unset");
    if (c.charset)
      setenv("QUARTOLE_PRINTER_CHARSET", c.charset, 1);
    else
      unsetenv("QUARTOLE_PRINTER_CHARSET");
    fs.files.erase("prn");
    make_database("DB", {{"NAME", 6}}, "M\x81ller\xc4\xc4\xc4\xc4\xc4\xc4");
    type("db\rZ");
    press(character_key(U'ü'));
    type("r\r1\rname\r\r\r\ra\r");
    print_records();
    EXPECT_NE(prn().find(std::string(c.heading_line) + "\n\n\nNAME   \r\n\r\n" + c.record_lines),
              std::string::npos)
        << prn();
  }
  unsetenv("QUARTOLE_PRINTER_CHARSET");
}

// Into a UTF-8 printer a control stored in a value (ESC, BEL, NUL, TAB,
// and the C1 controls of ISO-8859-1, 0x9B being CSI) and a character of no
// column (CP1258's combining acute, 0xEC, after ESC) are '?', as on the screen, so
// that nothing acts on the terminal of whoever shows the paper and the
// columns stay in line; a column heading is in the printer's set too. The
// stored bytes stay the default.
TEST_P(PrintTest, PrinterCharsetPrintsNothingThatActs) {
  InLocale utf8("C.UTF-8");
  using namespace std::string_literals;
  struct Case {
    const char* code_page;
    const char* charset;  // nullptr: unset
    std::string stored, printed;
  } cases[] = {
      {"ISO-8859-1\n", "UTF-8", "\x1b]0;\x07\t\x85\x9b\0\xe9"s, "?]0;?????\xc3\xa9"},
      // A letter stored with its mark (é: e, U+0301; ệ: ê, U+0323) is one
      // letter and a blank; a mark that makes none (after ESC, after x) is
      // '?'.
      {"CP1258\n", "UTF-8", "e\xec\x1b\x9d_\x01\x7f\xe9\x0e\x08"s, "\xc3\xa9 ??_??\xc3\xa9??"},
      {"CP1258\n", "UTF-8", "\xea\xf2\x1b\xec_tx\xf2\xec "s, "\xe1\xbb\x87 ??_tx?? "},
      {"ISO-8859-1\n", nullptr, "\x1b]0;\x07\t\x85\x9b\0\xe9"s, "\x1b]0;\x07\t\x85\x9b\0\xe9"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page + std::string(c.charset ? c.charset : "unset"));
    if (c.charset)
      setenv("QUARTOLE_PRINTER_CHARSET", c.charset, 1);
    else
      unsetenv("QUARTOLE_PRINTER_CHARSET");
    fs.files.erase("prn");
    ASSERT_EQ(c.stored.size(), 10u);
    make_database("DB", {{"NAME", 10}}, c.stored);
    fs.put("DB.CPG", c.code_page);
    type("db\rR\r1\rname\r\rN");
    press(character_key(U'ä'));
    type("\r\ra\r");
    print_records();
    const std::string heading = c.charset ? "N\xc3\xa4" : "N\xe4";
    EXPECT_NE(prn().find("\n\n\n" + heading + "         \r\n\r\n" + c.printed + " \n"),
              std::string::npos)
        << prn();
  }
  unsetenv("QUARTOLE_PRINTER_CHARSET");
}

// A column heading takes the code page's letters as the report heading
// does, typed composed or as a letter and a combining mark; a mark that
// makes no letter of the code page is dropped.
TEST_P(PrintTest, ColumnHeadingsOfTheCodePage) {
  InLocale utf8("C.UTF-8");
  const std::vector<std::vector<int>> headings = {
      {'N', character_key(U'ä'), 'm', 'e'},
      {'N', 'a', character_key(U'\u0308'), 'm', 'e'},
      {'N', character_key(U'\u0308'), 'a', character_key(U'\u0308'), 'm', 'e'},
  };
  for (const std::vector<int>& heading : headings) {
    fs.files.erase("prn");
    make_database("DB", {{"NAME", 6}}, "M\x81ller");
    type("db\rR\r1\rname\r\r");
    for (int key : heading) press(key);
    type("\r\ra\r");
    print_records();
    EXPECT_NE(prn().find("\n\n\nN\x84me   \r\n\r\nM\x81ller \n"), std::string::npos) << prn();
  }
}

// The criteria are stored as the record is, so CITY EQ Zürich finds Zürich.
TEST_P(PrintTest, CriteriaOfTheCodePage) {
  InLocale utf8("C.UTF-8");
  make_database("DB", {{"CITY", 6}},
                "Z\x81rich"
                "Zurich");
  type("db\rh\rd\rcity\r\r\r\rscity\req\rZ");
  press(character_key(U'ü'));
  type("rich\r\r");
  print_records();
  EXPECT_NE(prn().find("Z\x81rich \n\f"), std::string::npos);
  EXPECT_EQ(prn().find("Zurich"), std::string::npos);
}

// A report stopped while the printer takes nothing, where it stopped at the
// start of a line, or just after a page's form feed: no line was begun, so
// the closing form feed follows at once, with no line more.
TEST_P(PrintTest, AReportStoppedBetweenLinesEndsThere) {
  make_database("DB", {{"N", 4}}, numbered(150));
  lay_out("h", {{"n", "", ""}});
  print_records();
  const std::string whole = prn();
  ASSERT_GE(count(whole, "\f"), 2);
  const size_t line_start = whole.find('\n', whole.size() / 4) + 1;
  const size_t page_start = whole.find('\f') + 1;
  for (size_t stall_at : {line_start, page_start}) {
    SCOPED_TRACE(stall_at == page_start ? "after a form feed" : "at a line's start");
    fs.files.erase("prn");
    term.keys.clear();
    lay_out("h", {{"n", "", ""}});
    type("Xy");
    StallingFileSystem stalling(fs, static_cast<long>(stall_at), 200);
    set_file_system(&stalling);
    print_records();
    set_file_system(&fs);
    EXPECT_TRUE(term.keys.empty());
    EXPECT_EQ(prn(), whole.substr(0, stall_at) + "\f");
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, PrintTest, ::testing::Values(Cores::Machine, Cores::One),
                         [](const auto& info) {
                           return info.param == Cores::One ? "OneCore" : "MachineCores";
                         });

// prn as a FIFO read by a spooler: the report goes through it; with no
// spooler reading, the printer cannot be opened and the user is told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "records/records.h"
#include "report/report.h"
#include "report/report_pages.h"
#include "support/test_support.h"

class PrinterFifoTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    set_file_system(nullptr);
    dir.write("DB.FLD", definition_bytes({{"N", 2}}));
    dir.write("DB.DBS", "abcd");
    ASSERT_EQ(mkfifo("prn", 0600), 0);
    type("db\rh\rd\rn\r\r\r\ra\r");
  }
  TempDir dir;
};

TEST_F(PrinterFifoTest, ASpoolerReadsTheReport) {
  // The spooler's end, open before the report starts; the FIFO's buffer
  // holds a report this small.
  int spooler = open("prn", O_RDWR | O_NONBLOCK);
  ASSERT_GE(spooler, 0);
  print_records();
  char buffer[4096];
  ssize_t n = read(spooler, buffer, sizeof buffer);
  close(spooler);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, n), "\n\nPage 1\r\nd\r\n\r\n\r\nH\n\n\nN  \r\n\r\nab \ncd \n\f");
  EXPECT_TRUE(term.paused_screens.empty());
}

TEST_F(PrinterFifoTest, NoSpoolerIsReportedAtOnce) {
  print_records();
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(19).substr(23, 33),
            "*** CANNOT OPEN PRINTER (prn) ***");
}

// A spooler that stops reading (here its FIFO holds 4 KiB and it never
// reads): the printer takes nothing more, yet X still asks and stops the
// report; the closing form feed waits for the printer, until X and Y are
// said once more.
TEST_F(PrinterFifoTest, XStopsAReportThePrinterNoLongerTakes) {
  dir.write("DB.FLD", definition_bytes({{"N", 60}}));
  dir.write("DB.DBS", std::string(60 * 2000, 'r'));
  int spooler = open("prn", O_RDWR | O_NONBLOCK);
  ASSERT_GE(spooler, 0);
  ASSERT_GT(fcntl(spooler, F_SETPIPE_SZ, 4096), 0);
  // X at the 256th record; the printer is full before the question can be
  // asked, so the keyboard is watched: X again, then Y; then X and Y while
  // the form feed waits.
  type("XXyXy");
  print_records();
  close(spooler);
  EXPECT_TRUE(term.keys.empty());
  EXPECT_TRUE(term.paused_screens.empty());
  EXPECT_EQ(text_at(21, 21, 36), "Abort and return to Main Menu (Y/N?)");
}

// X and Y while the printer takes nothing, at the end of a report of one
// block (most reports) or of many: the printer still gets the line it had
// begun, whole, and then the closing form feed, once it reads again.
TEST_F(PrinterFifoTest, AStoppedReportEndsWithTheBegunLineAndTheFormFeed) {
  for (long records : {2000L, 20000L}) {
    SCOPED_TRACE(records);
    dir.write("DB.FLD", definition_bytes({{"N", 60}}));
    dir.write("DB.DBS", std::string(60 * records, 'r'));
    int spooler = open("prn", O_RDWR | O_NONBLOCK);
    ASSERT_GE(spooler, 0);
    ASSERT_GT(fcntl(spooler, F_SETPIPE_SZ, 4096), 0);
    // Nothing at the looks at the keyboard while the block is laid out;
    // X and Y once the printer has stopped taking it.
    term.keys.clear();
    type("db\rh\rd\rn\r\r\r\ra\r");
    for (long k = 0; k < records / POLL_EVERY + 4; k++) term.keys.push_back(ScriptTerminal::NO_KEY);
    type("Xy");
    std::atomic<bool> done = false;
    std::string printed;
    std::thread reader([&] {
      // The spooler wakes up again well after the question was answered.
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      char buffer[65536];
      for (;;) {
        const bool last = done;
        const ssize_t n = read(spooler, buffer, sizeof buffer);
        if (n > 0) printed.append(buffer, n);
        if (n <= 0 && last) break;
        if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    {
      // The spooler is let go whatever the report does.
      struct LetGo {
        std::atomic<bool>& done;
        std::thread& reader;
        ~LetGo() {
          done = true;
          reader.join();
        }
      } let_go{done, reader};
      print_records();
    }
    close(spooler);
    unlink("prn");
    ASSERT_EQ(mkfifo("prn", 0600), 0);
    EXPECT_TRUE(term.keys.empty());
    EXPECT_TRUE(term.paused_screens.empty());
    ASSERT_GT(printed.size(), 4096u);
    EXPECT_LT(printed.size(), 61 * 2000u);  // stopped, not printed whole
    ASSERT_EQ(printed.back(), '\f');
    const size_t last_line = printed.rfind('\n', printed.size() - 3);
    EXPECT_EQ(printed.substr(last_line + 1), std::string(60, 'r') + " \n\f");
  }
}

// Record and definition files are plain files: a FIFO or a directory of
// that name is refused at once, never waited for.
TEST_F(PrinterFifoTest, RecordFileThatIsNotAPlainFileIsRefused) {
  unlink("DB.DBS");
  ASSERT_EQ(mkfifo("DB.DBS", 0600), 0);
  term.keys.clear();
  type("db\rcy\r");
  add_records();
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(9).substr(27, 22), "CANNOT LOCATE \"DB.DBS\"");
  unlink("DB.DBS");
  ASSERT_EQ(mkdir("DB.DBS", 0700), 0);
  term.keys.clear();
  term.paused_screens.clear();
  type("db\r");
  display_records();
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(9).substr(27, 22), "CANNOT LOCATE \"DB.DBS\"");
  rmdir("DB.DBS");
  // A definition file that is a FIFO: not found, and asked again.
  unlink("DB.FLD");
  ASSERT_EQ(mkfifo("DB.FLD", 0600), 0);
  term.keys.clear();
  term.paused_screens.clear();
  type("db\r\r");
  display_records();
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(9).substr(29, 22), "*** FILE NOT FOUND ***");
}

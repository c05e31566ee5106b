// prn as a FIFO read by a spooler: the report goes through it; with no
// spooler reading, the printer cannot be opened and the user is told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report/report.h"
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

#include "dbfile/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"

// A printer FIFO whose reader never reads, seen through a wrapper: the
// wrapper says, as the file itself does, that the printer takes nothing
// more yet, instead of waiting for it.
TEST(FileIo, AWrapperTakesWhatAFifoTakesWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(mkfifo("prn", 0600), 0);
  int reader = open("prn", O_RDONLY | O_NONBLOCK);  // opens it, never reads
  ASSERT_GE(reader, 0);
  set_file_system(nullptr);
  ForwardingFile printer(file_system().open("prn", OpenMode::Append));
  // A write that waited would never end: the alarm ends the tests instead.
  alarm(10);
  const std::string block(65536, 'x');
  long taken = 0, n;
  while ((n = printer.write_available(block.data(), static_cast<long>(block.size()))) > 0)
    taken += n;
  EXPECT_EQ(printer.wait_writable(20), 0);
  alarm(0);
  EXPECT_EQ(n, 0);
  EXPECT_GE(taken, 4096);
  close(reader);
}

// Standard input and anything else that is not a directory can be read as
// a stream; the plain modes keep to plain files.
TEST(FileIo, StreamsAndPlainFiles) {
  TempDir dir;
  dir.write("plain", "abc");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  ASSERT_EQ(mkdir("folder", 0700), 0);
  set_file_system(nullptr);
  EXPECT_TRUE(file_system().open("plain", OpenMode::Stream));
  EXPECT_TRUE(file_system().open("/dev/null", OpenMode::Stream));
  EXPECT_FALSE(file_system().open("folder", OpenMode::Stream));
  EXPECT_FALSE(file_system().open("/dev/null", OpenMode::Read));
  EXPECT_FALSE(file_system().open("fifo", OpenMode::Read));
  EXPECT_FALSE(file_system().open("folder", OpenMode::Read));
  EXPECT_TRUE(file_system().standard_input());
}

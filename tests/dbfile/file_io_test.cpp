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
  ForwardingPrinter printer(std::move(*file_system().open_printer("prn")));
  // A write that waited would never end: the alarm ends the tests instead.
  alarm(10);
  const std::string block(65536, 'x');
  long taken = 0, n = 0;
  for (Result<long> got = 1L; got.is_ok() && *got > 0;
       got = printer.write_available(block.data(), static_cast<long>(block.size()))) {
    n = *got;
    taken += n;
  }
  Result<bool> room = printer.wait_writable(20);
  ASSERT_TRUE(room.is_ok());
  EXPECT_FALSE(*room);
  alarm(0);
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
  EXPECT_TRUE(file_system().open("plain", OpenMode::Stream).is_ok());
  EXPECT_TRUE(file_system().open("/dev/null", OpenMode::Stream).is_ok());
  EXPECT_EQ(file_system().open("folder", OpenMode::Stream).status().reason(), "Is a directory");
  EXPECT_EQ(file_system().open("/dev/null", OpenMode::Read).status().reason(), "not a plain file");
  EXPECT_FALSE(file_system().open("fifo", OpenMode::Read).is_ok());
  EXPECT_FALSE(file_system().open("folder", OpenMode::Read).is_ok());
  EXPECT_EQ(file_system().open("none", OpenMode::Read).status().code(), Status::Code::NotFound);
  EXPECT_TRUE(file_system().standard_input().is_ok());
}

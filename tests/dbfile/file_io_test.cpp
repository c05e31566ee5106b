#include "dbfile/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dbfile/side_files.h"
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

// A file written beside a database is held by its writer from the moment its
// name leads to it: an opener looking for leftovers never finds it unheld,
// however the two meet. It is made with the mode a new file gets.
TEST(FileIo, AFileWrittenBesideIsHeldFromItsFirstMoment) {
  TempDir dir;
  set_file_system(nullptr);
  std::atomic<bool> done = false;
  std::atomic<long> taken = 0, looks = 0;
  std::thread opener([&] {
    while (!done) {
      const int fd = open("DB.IMP", O_RDONLY | O_NOFOLLOW);
      if (fd < 0) continue;
      looks++;
      // Taken where the file still under the name was had unheld; one
      // put away since is no matter.
      struct stat held, named;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
          stat("DB.IMP", &named) == 0 && held.st_ino == named.st_ino)
        taken++;
      close(fd);
    }
  });
  for (int round = 0; round < 2000; round++) {
    Result<std::unique_ptr<File>> made =
        file_system().create_side_file("DB.IMP", SideFile::Removed);
    ASSERT_TRUE(made.is_ok());
    ASSERT_TRUE(file_system().remove("DB.IMP").is_ok());
  }
  done = true;
  opener.join();
  EXPECT_GT(looks, 0);
  EXPECT_EQ(taken, 0);
  Result<std::unique_ptr<File>> made = file_system().create_side_file("DB.IMP", SideFile::Removed);
  ASSERT_TRUE(made.is_ok());
  struct stat st;
  ASSERT_EQ(stat("DB.IMP", &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_TRUE(file_system().remove("DB.IMP").is_ok());
}

namespace {

// The system's calls as other file systems answer them.
int no_tmpfile(const char* path, int flags, unsigned mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;  // NFS, some FUSE file systems
    return -1;
  }
  return ::open(path, flags, mode);
}
int no_proc(int, const char*, int, const char*, int) {
  errno = ENOENT;  // no /proc in a container
  return -1;
}

// What a name is made into between its look and its open, by another
// program: a link to a file elsewhere, or a FIFO; or the name taken away
// by its writer just as it is opened.
enum class Swap { None, Link, Fifo, Removed };
Swap swap_at_open = Swap::None;
int swapped_at_open(const char* path, int flags, unsigned mode) {
  if (swap_at_open == Swap::Removed && std::string(path) == "T.APJ") {
    const int fd = ::open(path, flags, mode);
    unlink(path);
    return fd;
  }
  if (swap_at_open != Swap::None && std::string(path) == "T.APJ") {
    unlink(path);
    const int made = swap_at_open == Swap::Link ? symlink("outside", path) : mkfifo(path, 0600);
    EXPECT_EQ(made, 0);
  }
  return ::open(path, flags, mode);
}

// The file systems a side file is made on: this one, and as others answer.
struct OtherSystem {
  const char* what;
  SystemCalls calls;
};
const OtherSystem FILE_SYSTEMS[] = {
    {"this one", {}},
    {"no O_TMPFILE", {.open = no_tmpfile}},
    {"no linking it in", {.linkat = no_proc}},
};

}  // namespace

// A file written beside is held by its writer from its first moment, on
// every file system: where a nameless file cannot be made, or linked in,
// it is made under its name and locked at once.
TEST(FileIo, SideFilesAreHeldFromTheirMakingOnEveryFileSystem) {
  TempDir dir;
  for (const OtherSystem& c : FILE_SYSTEMS) {
    SCOPED_TRACE(c.what);
    unlink("T.IMP");
    std::unique_ptr<FileSystem> fs = posix_file_system(c.calls);
    std::unique_ptr<File> file = opened(fs->create_side_file("T.IMP", SideFile::Removed));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("ab", 2).is_ok());
    EXPECT_EQ(dir.read("T.IMP"), "ab");
    const int other = open("T.IMP", O_RDONLY);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);  // held
    close(other);
    // A name taken is never made over.
    EXPECT_EQ(fs->create_side_file("T.IMP", SideFile::Removed).status().error_number(), EEXIST);
    EXPECT_EQ(dir.read("T.IMP"), "ab");
  }
}

// A file beside a database that another program makes into a link or a
// FIFO between the look at its name and its open is refused at the open,
// never read through nor waited for; one whose name went as it was opened
// is not there, never taken for a hard link.
TEST(FileIo, ANameSwappedBetweenItsLookAndItsOpenIsRefused) {
  TempDir dir;
  dir.write_outside();
  std::unique_ptr<FileSystem> fs = posix_file_system({.open = swapped_at_open});
  for (Swap swap : {Swap::Link, Swap::Fifo, Swap::Removed}) {
    SCOPED_TRACE(swap == Swap::Link ? "link" : swap == Swap::Fifo ? "FIFO" : "removed");
    dir.write("T.APJ", "journal");
    ASSERT_EQ(fs->entry("T.APJ").kind, FileInfo::Kind::Regular);
    swap_at_open = swap;
    alarm(10);  // an open that waited for a FIFO's writer would never end
    Result<std::unique_ptr<File>> file = fs->open_beside("T.APJ", OpenMode::Read);
    alarm(0);
    swap_at_open = Swap::None;
    EXPECT_FALSE(file.is_ok());
    if (swap == Swap::Removed) {
      EXPECT_EQ(file.status().code(), Status::Code::NotFound);
    }
    dir.expect_outside_untouched();
    unlink("T.APJ");
  }
}

// A file of no name, on every file system: nobody can find it while it is
// written, it leaves nothing when it goes unnamed, and its writer gives it
// its name, held, by a link or (where that cannot be) by a copy.
TEST(FileIo, ANamelessFileIsNamedOnEveryFileSystem) {
  TempDir dir;
  auto names = [] {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      all.push_back(entry.path().filename().string());
    return all;
  };
  for (const OtherSystem& c : FILE_SYSTEMS) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<FileSystem> fs = posix_file_system(c.calls);
    set_file_system(fs.get());
    std::unique_ptr<File> file = opened(fs->create_nameless("T.IMP"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("ab", 2).is_ok());
    EXPECT_TRUE(names().empty());
    file.reset();
    EXPECT_TRUE(names().empty());
    file = opened(fs->create_nameless("T.IMP"));
    ASSERT_TRUE(file->write("cd", 2).is_ok());
    Result<std::unique_ptr<File>> named = give_name(std::move(file));
    ASSERT_TRUE(named.is_ok()) << named.status().message();
    EXPECT_EQ(names(), std::vector<std::string>{"T.IMP"});
    EXPECT_EQ(dir.read("T.IMP"), "cd");
    const int other = open("T.IMP", O_RDONLY);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);  // held
    close(other);
    // A name taken is never made over: the second says why.
    std::unique_ptr<File> second = opened(fs->create_nameless("T.IMP"));
    EXPECT_EQ(give_name(std::move(second)).status().code(), Status::Code::InUse);
    EXPECT_EQ(dir.read("T.IMP"), "cd");
    EXPECT_TRUE(remove_side_file(std::move(*named)).is_ok());
    EXPECT_TRUE(names().empty());
    set_file_system(nullptr);
  }
}

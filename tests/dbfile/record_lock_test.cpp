// The lock protocol on the real disk: what a writer settles under its own
// lock, what a reader settles and under which lock it reads, and how long
// each waits for another program.
#include "dbfile/record_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "dbfile/journal.h"
#include "support/test_support.h"

namespace {

class RecordLockProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_file_system(nullptr);
    dir.write("DB.FLD", definition_bytes({{"N", 2}}));
    dir.write("DB.DBS", "aabb");
  }
  void TearDown() override { set_file_system(nullptr); }

  // Another program holding the record file's lock, as flock(1) would.
  int hold(int how) {
    const int fd = open("DB.DBS", O_RDONLY);
    EXPECT_EQ(flock(fd, how | LOCK_NB), 0);
    return fd;
  }
  // An append's journal left by a writer killed after it wrote "cc".
  void killed_append() {
    std::unique_ptr<File> records = opened(file_system().open("DB.DBS", OpenMode::ReadWrite));
    ASSERT_TRUE(begin_append(db, *records).is_ok());
    ASSERT_TRUE(records->seek_end().is_ok());
    ASSERT_TRUE(records->write("cc", 2).is_ok());
  }
  bool lock_free(int how) {
    const int fd = open("DB.DBS", O_RDONLY);
    const bool free = flock(fd, how | LOCK_NB) == 0;
    close(fd);
    return free;
  }

  TempDir dir;
  const Database db{"DB", {{"N", 2}}};
};

// A writer that opened the database while another was at work (so that
// opening settled nothing) settles what that one left, under its own lock,
// before it writes.
TEST_F(RecordLockProtocolTest, AWriterSettlesUnderItsOwnLock) {
  killed_append();
  const int fd = hold(LOCK_EX);  // the killed writer, still alive
  Result<Database> loaded = load_database("db");
  ASSERT_TRUE(loaded.is_ok()) << loaded.status().message();
  EXPECT_EQ(dir.read("DB.DBS"), "aabbcc");
  close(fd);  // it dies
  Result<std::unique_ptr<File>> records = open_to_write(*loaded);
  ASSERT_TRUE(records.is_ok()) << records.status().message();
  EXPECT_EQ(dir.read("DB.DBS"), "aabb");
  EXPECT_NE(access("DB.APJ", F_OK), 0);
  EXPECT_FALSE(lock_free(LOCK_SH));
}

// A reader that finds a hot journal settles it under the writers' lock
// alone, then reads under the shared one: another reader may read beside
// it, no writer may write.
TEST_F(RecordLockProtocolTest, AReaderSettlesAHotJournalThenShares) {
  killed_append();
  dir.write("DB.IMP", "zz");  // a leftover no journal needs
  Result<std::unique_ptr<File>> records = open_to_read(db);
  ASSERT_TRUE(records.is_ok()) << records.status().message();
  EXPECT_EQ(dir.read("DB.DBS"), "aabb");
  EXPECT_NE(access("DB.APJ", F_OK), 0);
  EXPECT_TRUE(lock_free(LOCK_SH));
  EXPECT_FALSE(lock_free(LOCK_EX));
  records->reset();
  // With no journal, a reader removes nothing: a leftover is a writer's to
  // take away.
  dir.write("DB.IMP", "zz");
  records = open_to_read(db);
  ASSERT_TRUE(records.is_ok());
  EXPECT_EQ(dir.read("DB.IMP"), "zz");
  records->reset();
  records = open_to_write(db);
  ASSERT_TRUE(records.is_ok());
  EXPECT_NE(access("DB.IMP", F_OK), 0);
}

// Every opener waits for a lock another program holds, as long as its wait
// says, saying so once after a second; then it is refused as in use.
TEST_F(RecordLockProtocolTest, LocksAreWaitedForAsLongAsTheWaitSays) {
  struct Case {
    const char* what;
    int held;
    bool reader;
  } cases[] = {
      {"a writer behind a reader", LOCK_SH, false},
      {"a writer behind a writer", LOCK_EX, false},
      {"a reader behind a writer", LOCK_EX, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int said = 0;
    const LockWait wait = {.seconds = 5, .waiting = [&](const std::string&) { said++; }};
    int fd = hold(c.held);
    std::thread goes([fd] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1300));
      close(fd);
    });
    Result<std::unique_ptr<File>> records =
        c.reader ? open_to_read(db, wait) : open_to_write(db, wait);
    goes.join();
    EXPECT_TRUE(records.is_ok()) << records.status().message();
    EXPECT_EQ(said, 1);
    records->reset();
    fd = hold(c.held);
    const LockWait none = {};
    records = c.reader ? open_to_read(db, none) : open_to_write(db, none);
    EXPECT_EQ(records.status().code(), Status::Code::InUse);
    close(fd);
  }
  // A reader beside a reader never waits.
  const int fd = hold(LOCK_SH);
  EXPECT_TRUE(open_to_read(db).is_ok());
  close(fd);
}

// A database made anew by another program between its opening and the
// lock, or whose definitions went or were spoilt meanwhile, is refused, so
// that no record of the old length goes into it and none is read by
// definitions that are not there.
TEST_F(RecordLockProtocolTest, DefinitionsThatChangedSinceTheOpeningAreRefused) {
  const struct {
    const char* what;
    std::function<void()> change;
    Status::Code code;
  } cases[] = {
      {"made anew",
       [&] {
         dir.write("DB.FLD", definition_bytes({{"N", 3}}));
       },
       Status::Code::Invalid},
      {"removed", [] { unlink("DB.FLD"); }, Status::Code::NotFound},
      {"spoilt", [&] { dir.write("DB.FLD", "\x01"); }, Status::Code::Invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("DB.FLD", definition_bytes({{"N", 2}}));
    Result<Database> loaded = load_database("db");
    ASSERT_TRUE(loaded.is_ok());
    c.change();
    for (bool reader : {true, false}) {
      Result<std::unique_ptr<File>> records =
          reader ? open_to_read(*loaded) : open_to_write(*loaded);
      EXPECT_EQ(records.status().code(), c.code);
      EXPECT_EQ(records.status().file(), "DB.FLD");
    }
    EXPECT_TRUE(lock_free(LOCK_EX));
    EXPECT_EQ(dir.read("DB.DBS"), "aabb");
  }
}

namespace {
// A file system without locks (some network ones): every lock fails.
class NoLocks : public ForwardingFileSystem {
 public:
  NoLocks() : ForwardingFileSystem(file_system()) {}
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override {
    Result<std::unique_ptr<File>> file = inner_.open(name, mode);
    if (!file.is_ok()) return file;
    return std::unique_ptr<File>(std::make_unique<Unlockable>(std::move(*file), *this));
  }
  int locks = 0;

 private:
  class Unlockable : public ForwardingFile {
   public:
    Unlockable(std::unique_ptr<File> inner, NoLocks& fs)
        : ForwardingFile(std::move(inner)), fs_(fs) {}
    Status lock(bool) override {
      fs_.locks++;
      return Status::from_errno(ENOLCK, Status::Code::WriteFailed, name());
    }

   private:
    NoLocks& fs_;
  };
};
}  // namespace

// Only another program's lock is waited for: a lock that fails for any
// other reason is said at once, with its reason.
TEST_F(RecordLockProtocolTest, ALockThatCannotBeHadIsSaidAtOnce) {
  NoLocks none;
  set_file_system(&none);
  int said = 0;
  const LockWait wait = {.seconds = 60, .waiting = [&](const std::string&) { said++; }};
  for (bool reader : {true, false}) {
    SCOPED_TRACE(reader ? "reader" : "writer");
    none.locks = 0;
    Result<std::unique_ptr<File>> records =
        reader ? open_to_read(db, wait) : open_to_write(db, wait);
    EXPECT_EQ(records.status().code(), Status::Code::WriteFailed);
    EXPECT_EQ(records.status().message(),
              "DB.DBS: cannot be locked: " + std::string(strerror(ENOLCK)));
    EXPECT_EQ(none.locks, 1);
  }
  EXPECT_EQ(said, 0);
  set_file_system(nullptr);
}

}  // namespace

// L9: readers that come one after another without a gap never keep a
// writer out. Once it waits no new reader comes in, the readers there
// finish, and it has the lock well within its wait; every reader gets in
// too, after it.
TEST_F(RecordLockProtocolTest, AStreamOfReadersStarvesNoWriter) {
  std::atomic<bool> going{true};
  std::atomic<long> reads{0}, refused{0};
  auto reader = [&](int start_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(start_ms));
    while (going) {
      Result<std::unique_ptr<File>> file = open_locked("DB.DBS", OpenMode::Read, {.seconds = 10});
      if (!file.is_ok()) {
        refused++;
        continue;
      }
      reads++;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));  // reading
    }
  };
  // Each holds the shared lock 40 ms in 40, half a turn apart: at every
  // moment one of them is reading.
  std::thread first(reader, 0), second(reader, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto asked = std::chrono::steady_clock::now();
  Result<std::unique_ptr<File>> writer = open_locked("DB.DBS", OpenMode::ReadWrite, {.seconds = 5});
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_TRUE(writer.is_ok()) << writer.status().message();
  EXPECT_LT(waited, 2.0);  // starved, it would be refused after the 5 s
  writer = Status::error(Status::Code::InUse, "let go");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  going = false;
  first.join();
  second.join();
  EXPECT_EQ(refused, 0);
  EXPECT_GT(reads, 4);
}

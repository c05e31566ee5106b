// Two copies of the program on one database: the record file's lock keeps a
// writer from working under another copy's feet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "console/keys.h"
#include "define/define.h"
#include "records/records.h"
#include "report/report.h"
#include "sortscreen/sort.h"
#include "support/test_support.h"

class RecordLockTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    set_file_system(nullptr);
    dir.write("DB.FLD", definition_bytes({{"NAME", 3}}));
    dir.write("DB.DBS", "bobann");
  }
  // Another program holding the record file's lock.
  int hold(int how) {
    int fd = open("DB.DBS", O_RDONLY);
    EXPECT_EQ(flock(fd, how | LOCK_NB), 0);
    return fd;
  }
  // Another program at every key the screen waits for: it must get the
  // writers' lock at once, and at the key numbered at (from 0) it appends
  // the record given.
  void another_program_at_each_key(int at, const std::string& record) {
    term.on_key_wait = [this, at, record, waits = 0]() mutable {
      const int fd = open("DB.DBS", O_WRONLY | O_APPEND);
      EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "at key wait " << waits;
      if (waits++ == at) {
        EXPECT_EQ(write(fd, record.data(), record.size()), static_cast<ssize_t>(record.size()));
      }
      close(fd);
    };
  }
  bool refused() const {
    return !term.paused_screens.empty() && term.paused_screens.back().row_text(9).substr(19, 42) ==
                                               "*** DATABASE IN USE BY ANOTHER PROGRAM ***";
  }
  TempDir dir;
};

// A lock another copy keeps is waited for five seconds, then the screen
// says the database is in use and changes nothing; readers share. The
// first wait runs on the real clock; the others pass their seconds at once.
TEST_F(RecordLockTest, AScreenWaitsForAnotherCopysLockThenSaysInUse) {
  struct Case {
    const char* what;
    int held;  // by another copy
    const char* keys;
    void (*screen)();
    bool refused;
  } cases[] = {
      {"Add beside a reader", LOCK_SH, "db\rcy\r\r", add_records, true},
      {"Sort beside a reader", LOCK_SH, "db\rd\rname\r", sort_records, true},
      {"Display beside a reader", LOCK_SH, "db\re", display_records, false},
      {"Display beside a writer", LOCK_EX, "db\r", display_records, true},
      {"Edit beside a writer", LOCK_EX, "db\r", edit_records, true},
      {"Print beside a writer", LOCK_EX, "db\rh\rd\r", print_records, true},
  };
  QuickClock quick(file_system());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = hold(c.held);
    term.paused_screens.clear();
    term.keys.clear();
    type(c.keys);
    const auto start = std::chrono::steady_clock::now();
    c.screen();
    if (&c == &cases[0]) {
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
      set_file_system(&quick);
    }
    EXPECT_EQ(refused(), c.refused);
    EXPECT_EQ(dir.read("DB.DBS"), "bobann");
    EXPECT_FALSE(std::ifstream("prn").good());
    close(fd);
  }
  term.keys.clear();
  type("db\rcy\r\r");
  add_records();
  EXPECT_EQ(dir.read("DB.DBS"), "bobanncy ");
}

// Add holds the writers' lock for each append alone: while its form waits
// for keys any other program may take the record file, a writer too, and
// each record goes to the end of the file as that one left it.
TEST_F(RecordLockTest, AddHoldsNoLockWhileAPersonTypes) {
  // Another program's record between the two of the form.
  another_program_at_each_key(7, "dan");
  type("db\rcy\rdi\r");
  press(KEY_F1);
  add_records();
  term.on_key_wait = nullptr;
  EXPECT_EQ(dir.read("DB.DBS"), "bobanncy dandi ");
  EXPECT_EQ(text_at(3, 8, 16), "RECORD NUMBER 6 ");
}

// Display reads each record as it is asked for, under the readers' lock
// let go at once: a writer gets in while a record is looked at, and the
// count shown is the file's as the record is read.
TEST_F(RecordLockTest, DisplayHoldsNoLockWhileARecordIsLookedAt) {
  another_program_at_each_key(3, "cy ");
  type("db\rnn");
  press('e');
  display_records();
  term.on_key_wait = nullptr;
  EXPECT_EQ(text_at(4, 31, 17), "TOTAL RECORDS = 3");
  EXPECT_EQ(text_at(6, 10, 9), "Record #3");
  EXPECT_EQ(text_at(8, 10, 3), "cy ");
}

// Print holds the readers' lock for its report alone: while its questions
// are answered a writer gets in, and the report is of the records as they
// are when it begins.
TEST_F(RecordLockTest, PrintHoldsNoLockWhileItsQuestionsAreAnswered) {
  another_program_at_each_key(6, "cy ");
  // The report under way holds the readers' lock, as it should.
  const std::function<void()> before_report = term.on_key_wait;
  term.on_key_wait = [&] {
    if (!std::ifstream("prn").good()) before_report();
  };
  type("db\rh\rd\rname\r\r\r\ra\r");
  print_records();
  term.on_key_wait = nullptr;
  std::ifstream printed("prn");
  const std::string paper((std::istreambuf_iterator<char>(printed)), {});
  EXPECT_NE(paper.find("cy"), std::string::npos) << paper;
  EXPECT_NE(paper.find("bob"), std::string::npos) << paper;
}

// Edit holds no lock while a person types: another program may change the
// file meanwhile. Its record is written back only where the file is the one
// it was read from and the record is as it was shown; otherwise the other
// program's change stays, and Edit says so and shows the record as it is.
TEST_F(RecordLockTest, EditWritesNothingOverAnotherProgramsChange) {
  struct Case {
    const char* what;
    std::function<void()> change;  // another program's, as the form waits
    const char* records;           // DB.DBS after
    bool refused;
  } cases[] = {
      {"nothing", [] {}, "bobAnn", false},
      {"the same record changed", [] { TempDir::put("DB.DBS", "bobama"); }, "bobama", true},
      {"another record changed",
       [] {
         const int fd = open("DB.DBS", O_WRONLY);
         EXPECT_EQ(pwrite(fd, "cy ", 3, 0), 3);
         close(fd);
       },
       "cy Ann", false},
      {"a new file renamed over it (a sort, an import --replace)",
       [] {
         TempDir::put("DB.new", "annbob");
         EXPECT_EQ(rename("DB.new", "DB.DBS"), 0);
       },
       "annbob", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("DB.DBS", "bobann");
    term.keys.clear();
    term.paused_screens.clear();
    type("db\r2\rA");
    press(KEY_F2);
    int waits = 0;
    term.on_key_wait = [&] {
      const int fd = open("DB.DBS", O_RDONLY);
      EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "at key wait " << waits;
      close(fd);
      if (waits++ == 5) c.change();  // the form up
    };
    edit_records();
    term.on_key_wait = nullptr;
    EXPECT_EQ(dir.read("DB.DBS"), c.records);
    const bool said = !term.paused_screens.empty() &&
                      term.paused_screens.back().row_text(21).find(
                          "*** RECORD CHANGED BY ANOTHER PROGRAM ***") != std::string::npos;
    EXPECT_EQ(said, c.refused);
    if (c.refused) {
      // The record as it is now, beside the message.
      EXPECT_EQ(term.paused_screens.back().row_text(8).substr(9, 5),
                ":" + std::string(c.records).substr(3, 3) + ":");
    }
    EXPECT_FALSE(std::ifstream("DB.EDJ").good());
  }
}

// A lock held a moment (a quartole-csv command at work) is waited for,
// saying so, and the screen then goes on as if it had been free.
TEST_F(RecordLockTest, ALockHeldAMomentIsWaitedFor) {
  const int fd = hold(LOCK_SH);
  std::thread goes([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    close(fd);
  });
  type("db\rcy\r\r");
  add_records();
  goes.join();
  EXPECT_FALSE(refused());
  ASSERT_FALSE(term.paused_screens.empty());
  EXPECT_EQ(term.paused_screens[0].row_text(9).substr(22, 35),
            "*** WAITING FOR ANOTHER PROGRAM ***");
  EXPECT_EQ(dir.read("DB.DBS"), "bobanncy ");
}

// Create replaces a database only under the same lock, waited for as every
// screen waits: held a moment, it goes on once it is free; held past the
// wait, it is refused and nothing changes.
TEST_F(RecordLockTest, CreateWaitsAsTheOtherScreensDo) {
  const int fd = hold(LOCK_EX);
  QuickClock quick(file_system());
  set_file_system(&quick);
  type("\rdb\rcity\r9\r\r");
  create_database();
  EXPECT_TRUE(refused());
  EXPECT_EQ(dir.read("DB.DBS"), "bobann");
  EXPECT_EQ(dir.read("DB.FLD"), definition_bytes({{"NAME", 3}}));
  close(fd);
  set_file_system(nullptr);
  for (int how : {LOCK_SH, LOCK_EX}) {
    SCOPED_TRACE(how == LOCK_EX ? "a writer" : "a reader");
    dir.write("DB.DBS", "bobann");
    const int moment = hold(how);
    std::thread goes([moment] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      close(moment);
    });
    term.paused_screens.clear();
    term.keys.clear();
    type("\rdb\rcity\r9\r\r");
    create_database();
    goes.join();
    EXPECT_FALSE(refused());
    ASSERT_FALSE(term.paused_screens.empty());
    EXPECT_EQ(term.paused_screens[0].row_text(16).substr(22, 35),
              "*** WAITING FOR ANOTHER PROGRAM ***");
    EXPECT_EQ(dir.read("DB.DBS"), "");
    EXPECT_EQ(dir.read("DB.FLD"), definition_bytes({{"CITY", 9}}));
  }
}

namespace {
// Where Create finds no record file, another program (quartole-csv create)
// renames a new database into place just then, and holds it while it puts
// the rest in place.
class CreatedMeanwhile : public ForwardingFileSystem {
 public:
  CreatedMeanwhile() : ForwardingFileSystem(file_system()) {}
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override {
    Result<std::unique_ptr<File>> file = inner_.open(name, mode);
    if (name == "DB.DBS" && !file.is_ok() && holder < 0) {
      TempDir::put("DB.NEW", "amycal");
      const int fd = ::open("DB.NEW", O_RDONLY);
      EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
      holder = fd;
      EXPECT_EQ(rename("DB.NEW", "DB.DBS"), 0);
    }
    return file;
  }
  std::atomic<int> holder{-1};  // read by the maker's thread
};
}  // namespace

// A database put in place between Create's look and its open is never
// emptied while its maker holds it: Create waits for it as for any lock.
TEST_F(RecordLockTest, CreateEmptiesNothingItDoesNotHold) {
  unlink("DB.DBS");
  CreatedMeanwhile meanwhile;
  set_file_system(&meanwhile);
  std::string while_held;
  std::thread maker([&] {
    while (meanwhile.holder < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    while_held = dir.read("DB.DBS");
    close(meanwhile.holder);
  });
  type("\rdb\rcity\r9\r\r");
  create_database();
  maker.join();
  set_file_system(nullptr);
  EXPECT_EQ(while_held, "amycal");
  EXPECT_FALSE(refused());
  EXPECT_EQ(dir.read("DB.FLD"), definition_bytes({{"CITY", 9}}));
}

namespace {
// Another copy appends two records after Sort has read the file for its
// questions, just before the sort opens it to write: however many times
// the screen reads it first.
class AppendsBeforeTheSort : public ForwardingFileSystem {
 public:
  AppendsBeforeTheSort() : ForwardingFileSystem(file_system()) {}
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override {
    if (name == "DB.DBS" && mode != OpenMode::Read && !appended) {
      std::ofstream(name, std::ios::app) << "amycal";
      appended = true;
    }
    return inner_.open(name, mode);
  }
  bool appended = false;
};
}  // namespace

TEST_F(RecordLockTest, SortCountsTheRecordsItSorts) {
  AppendsBeforeTheSort appending;
  set_file_system(&appending);
  type("db\ra\rname\r");
  sort_records();
  EXPECT_TRUE(appending.appended);
  EXPECT_EQ(dir.read("DB.DBS"), "amyannbobcal");
  set_file_system(nullptr);
}

#include "dbfile/record_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {
// A disk that takes half of each write; and, when asked, refuses the cut
// back too.
class HalfWrites : public ForwardingFile {
 public:
  HalfWrites(std::unique_ptr<File> inner, bool cut_fails)
      : ForwardingFile(std::move(inner)), cut_fails_(cut_fails) {}
  long write(const void* buffer, long count) override { return inner_->write(buffer, count / 2); }
  int truncate(long size) override { return cut_fails_ ? -1 : inner_->truncate(size); }

 private:
  bool cut_fails_;
};
}  // namespace

using RecordFileTest = ScreenTest;

// An append goes to the end as the file is then, completing stray bytes into
// a record first; a failed one is cut back, or, where even the cut fails,
// leaves stray bytes that the next append completes.
TEST_F(RecordFileTest, AppendKeepsEveryRecordInLine) {
  fs.put("R", "abcdef");
  EXPECT_EQ(append_record(*fs.open("R", OpenMode::Write), "WXYZ", 4), 0);
  EXPECT_EQ(fs.get("R"), "abcdef  WXYZ");

  fs.put("R", "abcd");
  HalfWrites cut_back(fs.open("R", OpenMode::Write), false);
  EXPECT_EQ(append_record(cut_back, "WXYZ", 4), -1);
  EXPECT_EQ(fs.get("R"), "abcd");

  HalfWrites not_cut(fs.open("R", OpenMode::Write), true);
  EXPECT_EQ(append_record(not_cut, "WXYZ", 4), -2);
  EXPECT_EQ(fs.get("R"), "abcdWX");
  EXPECT_EQ(append_record(*fs.open("R", OpenMode::Write), "1234", 4), 0);
  EXPECT_EQ(fs.get("R"), "abcdWX  1234");
}

namespace {
// Another writer that renames a new record file over the name between our
// open and our lock, the first time only.
class RenamedBeforeTheLock : public ForwardingFileSystem {
 public:
  RenamedBeforeTheLock() : ForwardingFileSystem(file_system()) {}
  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override {
    std::unique_ptr<File> file = inner_.open(name, mode);
    if (!file || renamed_) return file;
    return std::make_unique<Renaming>(std::move(file), *this);
  }

 private:
  class Renaming : public ForwardingFile {
   public:
    Renaming(std::unique_ptr<File> inner, RenamedBeforeTheLock& fs)
        : ForwardingFile(std::move(inner)), fs_(fs) {}
    int lock(bool exclusive) override {
      if (!fs_.renamed_) {
        fs_.renamed_ = true;
        TempDir::put("DB.NEW", "new!");
        if (rename("DB.NEW", "DB.DBS") != 0) return -1;
      }
      return inner_->lock(exclusive);
    }

   private:
    RenamedBeforeTheLock& fs_;
  };
  bool renamed_ = false;
};
}  // namespace

// The locked file is the one the name leads to, even where the name was
// renamed over between the open and the lock: a record appended is never
// lost in a file that has no name.
TEST_F(RecordFileTest, TheLockHoldsTheFileTheNameLeadsTo) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("DB.DBS", "old!");
  RenamedBeforeTheLock racing;
  set_file_system(&racing);
  std::unique_ptr<File> file;
  ASSERT_EQ(open_locked("DB.DBS", OpenMode::ReadWrite, &file), LockedOpen::Ok);
  EXPECT_EQ(append_record(*file, "zz", 2), 0);
  file.reset();
  set_file_system(nullptr);
  EXPECT_EQ(dir.read("DB.DBS"), "new!zz");
}

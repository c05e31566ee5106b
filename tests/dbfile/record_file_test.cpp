#include "dbfile/record_file.h"

#include <gtest/gtest.h>

#include "dbfile/record_lock.h"
#include "support/test_support.h"

namespace {
// A disk that takes half of each write, then is full; and, when asked,
// refuses the cut back too.
class HalfWrites : public ForwardingFile {
 public:
  HalfWrites(std::unique_ptr<File> inner, bool cut_fails)
      : ForwardingFile(std::move(inner)), cut_fails_(cut_fails) {}
  Status write(const void* buffer, long count) override {
    inner_->write(buffer, count / 2).ignore();  // half, then the disk is full
    return Status::from_errno(ENOSPC, Status::Code::WriteFailed);
  }
  Status truncate(long size) override {
    return cut_fails_ ? Status::from_errno(EIO, Status::Code::WriteFailed) : inner_->truncate(size);
  }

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
  EXPECT_TRUE(append_record(**fs.open("R", OpenMode::Write), "WXYZ", 4).is_ok());
  EXPECT_EQ(fs.get("R"), "abcdef  WXYZ");

  fs.put("R", "abcd");
  HalfWrites cut_back(opened(fs.open("R", OpenMode::Write)), false);
  EXPECT_EQ(append_record(cut_back, "WXYZ", 4).reason(), "No space left on device");
  EXPECT_EQ(fs.get("R"), "abcd");

  HalfWrites not_cut(opened(fs.open("R", OpenMode::Write)), true);
  EXPECT_FALSE(append_record(not_cut, "WXYZ", 4).is_ok());
  EXPECT_EQ(fs.get("R"), "abcdWX");
  EXPECT_TRUE(append_record(**fs.open("R", OpenMode::Write), "1234", 4).is_ok());
  EXPECT_EQ(fs.get("R"), "abcdWX  1234");
}

namespace {
// Another writer that renames a new record file over the name between our
// open and our lock, the first time only.
class RenamedBeforeTheLock : public ForwardingFileSystem {
 public:
  RenamedBeforeTheLock() : ForwardingFileSystem(file_system()) {}
  Result<std::unique_ptr<File>> open(const std::string& name, OpenMode mode) override {
    std::unique_ptr<File> file = opened(inner_.open(name, mode));
    if (!file || renamed_) return file;
    return std::unique_ptr<File>(std::make_unique<Renaming>(std::move(file), *this));
  }

 private:
  class Renaming : public ForwardingFile {
   public:
    Renaming(std::unique_ptr<File> inner, RenamedBeforeTheLock& fs)
        : ForwardingFile(std::move(inner)), fs_(fs) {}
    Status lock(bool exclusive) override {
      if (!fs_.renamed_) {
        fs_.renamed_ = true;
        TempDir::put("DB.NEW", "new!");
        if (rename("DB.NEW", "DB.DBS") != 0) return Status::invalid("cannot rename");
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
  std::unique_ptr<File> file = opened(open_locked("DB.DBS", OpenMode::ReadWrite));
  ASSERT_TRUE(file);
  EXPECT_TRUE(append_record(*file, "zz", 2).is_ok());
  file.reset();
  set_file_system(nullptr);
  EXPECT_EQ(dir.read("DB.DBS"), "new!zz");
}

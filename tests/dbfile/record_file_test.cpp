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

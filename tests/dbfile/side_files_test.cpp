// Leftovers beside a database taken away only where their writer is gone,
// and never a file another writer made since under the same name.
#include "dbfile/side_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "dbfile/file_io.h"
#include "support/test_support.h"

namespace {

// Another writer makes T.IMP anew, its own, just after the remover opened
// the old one.
class MadeAnewAtTheOpen : public ForwardingFileSystem {
 public:
  explicit MadeAnewAtTheOpen(FileSystem& inner) : ForwardingFileSystem(inner) {}
  Result<std::unique_ptr<File>> open_beside(const std::string& name, OpenMode mode) override {
    Result<std::unique_ptr<File>> file = inner_.open_beside(name, mode);
    if (name == "T.IMP") {
      unlink("T.IMP");
      TempDir::put("T.IMP", "the other writer's");
    }
    return file;
  }
};

}  // namespace

TEST(SideFiles, OnlyALeftoverWhoseWriterIsGoneIsRemoved) {
  TempDir dir;
  set_file_system(nullptr);
  // Gone: removed.
  dir.write("T.IMP", "left");
  EXPECT_TRUE(remove_leftover("T.IMP").is_ok());
  EXPECT_NE(access("T.IMP", F_OK), 0);
  // Held by its writer: kept.
  dir.write("T.IMP", "held");
  const int writer = open("T.IMP", O_RDONLY);
  ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(remove_leftover("T.IMP").code(), Status::Code::InUse);
  EXPECT_EQ(held_by_another("T.IMP").value(), true);
  close(writer);
  EXPECT_EQ(held_by_another("T.IMP").value(), false);
  // Made anew by another writer while the old one was being looked at:
  // the new one is not the remover's to take.
  dir.write("T.IMP", "left");
  MadeAnewAtTheOpen anew(file_system());
  set_file_system(&anew);
  EXPECT_EQ(remove_leftover("T.IMP").code(), Status::Code::InUse);
  set_file_system(nullptr);
  EXPECT_EQ(dir.read("T.IMP"), "the other writer's");
  // A link goes itself; a FIFO is nobody's to remove.
  unlink("T.IMP");
  dir.write_outside();
  ASSERT_EQ(symlink("outside", "T.IMP"), 0);
  EXPECT_TRUE(remove_leftover("T.IMP").is_ok());
  dir.expect_outside_untouched();
  ASSERT_EQ(mkfifo("T.IMP", 0600), 0);
  EXPECT_FALSE(remove_leftover("T.IMP").is_ok());
  EXPECT_EQ(access("T.IMP", F_OK), 0);
}

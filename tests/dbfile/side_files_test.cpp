// Leftovers beside a database taken away only where their writer is gone,
// and never a file another writer made since under the same name.
#include "dbfile/side_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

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
  // Nothing that is not a plain file of its own is anybody's to remove: it
  // is refused, saying what it is, and stays.
  dir.write_outside();
  dir.write("elsewhere", "x");
  const struct {
    const char* what;
    std::function<int()> plant;
  } planted[] = {
      {"a link, which is never followed", [] { return symlink("outside", "T.IMP"); }},
      {"a hard link, which is never used", [] { return link("elsewhere", "T.IMP"); }},
      {"not a plain file", [] { return mkfifo("T.IMP", 0600); }},
      {"a directory", [] { return mkdir("T.IMP", 0700); }},
  };
  for (const auto& p : planted) {
    SCOPED_TRACE(p.what);
    unlink("T.IMP");
    ASSERT_EQ(p.plant(), 0);
    EXPECT_EQ(remove_leftover("T.IMP").message(), std::string("T.IMP: ") + p.what);
    EXPECT_EQ(in_the_way("T.IMP").message(), std::string("T.IMP: ") + p.what);
    EXPECT_EQ(create_own("T.IMP").status().message(), std::string("T.IMP: ") + p.what);
    struct stat st;
    EXPECT_EQ(lstat("T.IMP", &st), 0);
    rmdir("T.IMP");
  }
  dir.expect_outside_untouched();
}

#include "dbfile/journal.h"

#include <gtest/gtest.h>

#include "dbfile/database.h"
#include "dbfile/record_file.h"
#include "support/test_support.h"

class JournalTest : public ScreenTest {};

// An append begun and never ended (its writer killed): the next opener
// cuts the record file back to its length before the append.
TEST_F(JournalTest, AnAppendLeftIsUndoneByTheNextOpener) {
  make_database("DB", {{"N", 2}}, "aabb");
  ASSERT_EQ(begin_append("DB", 4), 0);
  fs.put("DB.DBS",
         "aabbcc"
         "d");  // part of the append went in
  Database db;
  ASSERT_EQ(load_database("db", &db), DatabaseLoad::Ok);
  EXPECT_EQ(fs.get("DB.DBS"), "aabb");
  EXPECT_FALSE(fs.exists("DB.APJ"));
  EXPECT_EQ(recover_database("DB"), Recovery::Nothing);
  EXPECT_EQ(fs.open_count, 0);
}

// A replacement begun: the next opener copies NAME.IMP over the record file
// again, whole, and removes it.
TEST_F(JournalTest, AReplacementLeftIsFinishedByTheNextOpener) {
  make_database("DB", {{"N", 2}}, "aabbccdd");
  fs.put("DB.IMP", "xxyy");
  ASSERT_EQ(begin_replace("DB"), 0);
  fs.put("DB.DBS", "xxbbccdd");  // part of the copy went in
  EXPECT_EQ(recover_database("DB"), Recovery::Done);
  EXPECT_EQ(fs.get("DB.DBS"), "xxyy");
  EXPECT_FALSE(fs.exists("DB.RPJ") || fs.exists("DB.IMP"));
}

// A journal cut short was being written when its writer died: the change
// had not begun, and the journal is taken for none. A file left beside that
// no journal needs goes too.
TEST_F(JournalTest, AJournalCutShortIsNone) {
  make_database("DB", {{"N", 2}}, "aabbcc");
  ASSERT_EQ(begin_append("DB", 2), 0);
  const std::string whole = fs.get("DB.APJ");
  for (size_t cut = 0; cut < whole.size(); cut++) {
    SCOPED_TRACE(cut);
    fs.put("DB.APJ", whole.substr(0, cut));
    fs.put("DB.IMP", "stale");
    EXPECT_EQ(recover_database("DB"), Recovery::Nothing);
    EXPECT_EQ(fs.get("DB.DBS"), "aabbcc");
    EXPECT_FALSE(fs.exists("DB.APJ") || fs.exists("DB.IMP"));
  }
  std::string garbled = whole;
  garbled[6] ^= 1;
  fs.put("DB.APJ", garbled);
  EXPECT_EQ(recover_database("DB"), Recovery::Nothing);
  EXPECT_EQ(fs.get("DB.DBS"), "aabbcc");
}

// A journal whose record file another program holds is that program's.
TEST_F(JournalTest, AJournalOfAWriterAtWorkIsLeftAlone) {
  TempDir dir;
  set_file_system(nullptr);
  dir.write("DB.FLD", definition_bytes({{"N", 2}}));
  dir.write("DB.DBS", "aabbcc");
  std::unique_ptr<File> writer;
  ASSERT_EQ(open_locked("DB.DBS", OpenMode::ReadWrite, &writer), LockedOpen::Ok);
  ASSERT_EQ(begin_append("DB", 2), 0);
  EXPECT_EQ(recover_database("DB"), Recovery::InUse);
  EXPECT_EQ(dir.read("DB.DBS"), "aabbcc");
  writer.reset();
  EXPECT_EQ(recover_database("DB"), Recovery::Done);
  EXPECT_EQ(dir.read("DB.DBS"), "aa");
  EXPECT_EQ(dir.read("DB.APJ"), "");
}

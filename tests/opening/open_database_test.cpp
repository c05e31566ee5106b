#include "opening/open_database.h"

#include <gtest/gtest.h>

#include "dbfile/journal.h"
#include "support/test_support.h"

class OpenDatabaseTest : public ScreenTest {};

TEST_F(OpenDatabaseTest, LowerCaseNameOpensTheCapitalisedFiles) {
  make_database("SALES", {{"LAST NAME", 12}, {"CITY", 5}});
  type("sales\r");
  std::optional<Database> db = open_database();
  ASSERT_TRUE(db);
  EXPECT_EQ(db->db_name(), "SALES");
  EXPECT_EQ(db->field_count(), 2);
  EXPECT_EQ(db->field_defs()[0].name, "LAST");
  EXPECT_EQ(text_at(7, 30, 21), "FILE NAME: sales.....");
  EXPECT_TRUE(screen().cursor_shown);
  EXPECT_EQ(fs.open_count, 0);
}

TEST_F(OpenDatabaseTest, EmptyNameReturnsNoneWithoutMessage) {
  type("ab\b\b\b\r");
  EXPECT_FALSE(open_database());
  EXPECT_TRUE(term.paused_screens.empty());
  EXPECT_FALSE(screen().cursor_shown);
  EXPECT_EQ(text_at(7, 41, 10), "..........");
}

TEST_F(OpenDatabaseTest, MissingDatabaseShowsTheMessageThenFreshDots) {
  make_database("REAL", {{"A", 1}});
  type("nothere\r");
  type("\r");
  EXPECT_FALSE(open_database());
  ASSERT_EQ(term.paused_screens.size(), 1u);
  expect_picture(R"(







                              FILE NAME: nothere...

                             *** FILE NOT FOUND ***
)",
                 term.paused_screens[0]);
  expect_picture(R"(







                              FILE NAME: ..........
)");
  EXPECT_EQ(bells(), 1);
}

TEST_F(OpenDatabaseTest, MalformedDefinitionFileIsRefusedAndAskedAgain) {
  fs.put("BAD.FLD", std::string("\x0b\x00\x00", 3) + std::string(300, 'x'));
  make_database("GOOD", {{"NAME", 4}, {"CITY", 3}});
  type("bad\r");
  type("good\r");
  std::optional<Database> db = open_database();
  ASSERT_TRUE(db);
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(9).substr(27, 26), "*** INVALID FIELD FILE ***");
  EXPECT_EQ(row(9), std::string(80, ' '));
  EXPECT_EQ(db->field_count(), 2);
  EXPECT_EQ(fs.open_count, 0);
}

TEST_F(OpenDatabaseTest, DatabaseWithoutFieldsOpens) {
  fs.put("EMPTY.FLD", std::string(3, '\0'));
  type("empty\r");
  std::optional<Database> db = open_database();
  ASSERT_TRUE(db);
  EXPECT_EQ(db->field_count(), 0);
}

// Only databases in the working directory open: a name that reaches out of
// it is not found, whatever is there.
TEST_F(OpenDatabaseTest, NamesOutsideTheFolderAreNotFound) {
  make_database("../X", {{"A", 1}});
  make_database("A/B", {{"A", 1}});
  type("../x\ra/b\r\r");
  EXPECT_FALSE(open_database());
  ASSERT_EQ(term.paused_screens.size(), 2u);
  for (const Screen& shown : term.paused_screens)
    EXPECT_EQ(shown.row_text(9).substr(29, 22), "*** FILE NOT FOUND ***");
}

// A code page file that names no single-byte character set is refused, as
// a malformed definition file is: never taken for another code page.
TEST_F(OpenDatabaseTest, CodePageFileNamingNoCodePageIsRefused) {
  for (const char* named : {"UTF-8\n", "NO-SUCH-SET\n", "\n"}) {
    SCOPED_TRACE(named);
    term.paused_screens.clear();
    make_database("BAD", {{"NAME", 4}});
    fs.put("BAD.CPG", named);
    make_database("GOOD", {{"NAME", 4}});
    fs.put("GOOD.CPG", " ISO-8859-15 \r\n");
    type("bad\rgood\r");
    std::optional<Database> db = open_database();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->db_name(), "GOOD");
    EXPECT_EQ(db->code_page().name(), "ISO-8859-15");
    ASSERT_EQ(term.paused_screens.size(), 1u);
    EXPECT_EQ(term.paused_screens[0].row_text(9).substr(25, 30), "*** INVALID CODE PAGE FILE ***");
    EXPECT_EQ(fs.open_count, 0);
  }
}

// What a killed writer left is settled before the database opens; where
// that cannot be done, the database is not opened on records not to be
// trusted.
TEST_F(OpenDatabaseTest, WhatAKilledWriterLeftIsSettledFirst) {
  make_database("DB", {{"NAME", 4}}, "annebobb");
  const Database db4("DB", {{"NAME", 4}});
  {
    std::unique_ptr<File> records = opened(fs.open("DB.DBS", OpenMode::ReadWrite));
    ASSERT_TRUE(begin_append(db4, *records).is_ok());
  }
  fs.put("DB.DBS", "annebobbcy");  // the two records, then one torn
  type("db\r");
  std::optional<Database> db = open_database();
  ASSERT_TRUE(db);
  EXPECT_EQ(fs.get("DB.DBS"), "annebobb");
  EXPECT_FALSE(fs.exists("DB.APJ"));

  ASSERT_TRUE(begin_replace(db4, 1).is_ok());  // but the records to copy are gone
  type("db\r\r");
  EXPECT_FALSE(open_database());
  ASSERT_EQ(term.paused_screens.size(), 1u);
  expect_picture(R"(







                              FILE NAME: db........











                *** CANNOT TRUST DB.RPJ: DATABASE NOT OPENED ***
)",
                 term.paused_screens[0]);
  EXPECT_EQ(fs.get("DB.DBS"), "annebobb");
  EXPECT_TRUE(fs.exists("DB.RPJ"));
}

#include "dbfile/database.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

TEST(Database, RecordArithmetic) {
  EXPECT_EQ(record_count(31, 15), 2);
  EXPECT_EQ(record_count(40000, 100), 400);
  EXPECT_EQ(record_count(4000000, 100), 40000);
  EXPECT_EQ(record_count(100, 0), 0);
  EXPECT_EQ(record_offset(2, 15), 15);
  EXPECT_EQ(record_offset(40000, 600), 23999400);
  const Database db("P", {{"NAME", 10}, {"CITY", 5}, {"ZIP", 7}});
  EXPECT_EQ(db.record_length(), 22);
  EXPECT_EQ(db.field_offset(0), 0);
  EXPECT_EQ(db.field_offset(2), 15);
  EXPECT_EQ(Database("E", {}).record_length(), 0);
}

TEST(Database, LookupField) {
  struct Case {
    std::vector<FieldDef> fields;
    const char* typed;
    int found;  // the field's index, or -1
  } cases[] = {
      {{{"NAME", 10}, {"CITY", 5}}, "CITY", 1},
      {{{"NAME", 10}, {"CITY", 5}}, "CITYX", 1},
      {{{"NAME", 10}, {"CITY", 5}}, "CIT", -1},
      {{{"A", 3}, {"AB", 4}}, "AB", 0},
      {{{"X", 2}, {"LAST", 8}}, "LAST", 1},
      {{{"X", 2}, {"LAST", 8}}, "LASTNAME", 1},
      {{{"NAME", 10}}, "", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Database("P", c.fields).lookup_field(c.typed), c.found) << c.typed;
}

// Every file of a database is named in one place: its name and an extension.
TEST(Database, FileNames) {
  const Database db("SALES", {{"A", 1}});
  EXPECT_EQ(db.file(DatabaseFile::Definitions), "SALES.FLD");
  EXPECT_EQ(db.file(DatabaseFile::Records), "SALES.DBS");
  EXPECT_EQ(db.file(DatabaseFile::Sorted), "SALES.SRT");
  EXPECT_EQ(db.file(DatabaseFile::Imported), "SALES.IMP");
}

class LoadDatabaseTest : public ScreenTest {};

TEST_F(LoadDatabaseTest, TypedNamesInCapitalsAndTheirRefusals) {
  make_database("SALES", {{"LAST NAME", 8}, {"CITY", 5}});
  fs.put("BAD.FLD", "\x05");
  Database db;
  ASSERT_EQ(load_database("sales", &db), DatabaseLoad::Ok);
  EXPECT_EQ(db.db_name(), "SALES");
  ASSERT_EQ(db.field_count(), 2);
  EXPECT_EQ(db.field_defs()[0].name, "LAST");
  EXPECT_EQ(db.record_length(), 13);
  std::string why;
  EXPECT_EQ(load_database("bad", &db, &why), DatabaseLoad::Malformed);
  EXPECT_EQ(why, "shorter than its 3-byte header");
  for (const char* name : {"none", "", "a/b", "..", "."})
    EXPECT_EQ(load_database(name, &db), DatabaseLoad::NotFound) << name;
  EXPECT_EQ(db.db_name(), "SALES");  // untouched by a failed load
  EXPECT_EQ(fs.open_count, 0);
}

/*
 * Runs field_info() on scripted keys against in-memory databases and checks the screen it leaves:
 * one row per field from row 8 down, the name starting at column 19 and the width ending at column
 * 53, rows and columns counted from 0. Keys are queued before each call, and an empty term.keys
 * afterwards shows that the script was used up.
 */
#include <gtest/gtest.h>

#include "define/define.h"
#include "support/test_support.h"

class FieldInfoTest : public ScreenTest {};

TEST_F(FieldInfoTest, ListsTheFieldsAtTheirColumns) {
  // LAST NAME is listed as LAST, because a name is read back only up to its first blank.
  make_database("DB", {{"ABCDEFGHIJKLMNO", 5}, {"LAST NAME", 60}, {"ZIP", 7}});
  type("db\rq");
  field_info();
  expect_picture(R"(
                              FIELD INFORMATION
________________________________________________________________________________



                   Field Name                   Field Width
                   ----------                   -----------

                   ABCDEFGHIJKLMNO                   5
                   LAST                             60
                   ZIP                               7











________________________________________________________________________________

                           Press any key to continue
)");
  EXPECT_FALSE(screen().cursor_shown);
  EXPECT_TRUE(term.keys.empty());
}

TEST_F(FieldInfoTest, TenFieldsOnRowsEightToSeventeen) {
  std::vector<std::pair<std::string, int>> fields;
  // Widths run from 1 to 10, so only FIELD9, on row 8 + 9 = 17, has a two-digit width, which
  // begins one column further left.
  for (int i = 0; i < 10; i++) fields.push_back({"FIELD" + std::to_string(i), i + 1});
  make_database("TEN", fields);
  type("ten\r ");
  field_info();
  EXPECT_EQ(text_at(8, 19, 6), "FIELD0");
  EXPECT_EQ(text_at(17, 19, 6), "FIELD9");
  EXPECT_EQ(text_at(17, 52, 2), "10");
  EXPECT_EQ(row(18), std::string(80, ' '));
}

TEST_F(FieldInfoTest, NoFieldsShowsHeadingsOnly) {
  // Three zero bytes are a complete definition file with a field count of 0 and no entries.
  fs.put("NONE.FLD", std::string(3, '\0'));
  type("none\rx");
  field_info();
  EXPECT_EQ(text_at(5, 19, 10), "Field Name");
  EXPECT_EQ(row(8), std::string(80, ' '));
  EXPECT_EQ(text_at(24, 27, 25), "Press any key to continue");
}

TEST_F(FieldInfoTest, NoNameReturnsAtOnce) {
  // No key is queued for a closing pause, so the screen has to return straight from the empty
  // name.
  type("\r");
  field_info();
  EXPECT_TRUE(term.keys.empty());
  EXPECT_EQ(text_at(7, 30, 11), "FILE NAME: ");
}

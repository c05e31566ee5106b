#include "app/main_menu.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

const char* const MENU = R"(
                           QUARTOLE - VER 1.0, 1983
                                By Quillmantor
________________________________________________________________________________



                           1>  Create database...
                           2>  Add Records.......
                           3>  Print Records.....
                           4>  Display Records...
                           5>  Sort Records......
                           6>  Edit Records......
                           7>  Field Info........
                           8>  Exit to Dos.......

                               Selection ->
)";

class MainMenuTest : public ScreenTest {
 protected:
  void expect_menu() { expect_picture(MENU); }
};

TEST_F(MainMenuTest, RejectedKeysRingAndLeaveTheScreenAlone) {
  type("09a\r");
  press(KEY_UP);
  press(KEY_F1);
  press(KEY_UNKNOWN);
  type("8");
  EXPECT_EQ(main_menu(), '8');
  EXPECT_EQ(bells(), 7);
  expect_menu();
  EXPECT_FALSE(screen().cursor_shown);
}

TEST_F(MainMenuTest, CursorWaitsAfterSelection) {
  try {
    main_menu();
  } catch (const ScriptRanDry&) {
  }
  expect_menu();
  EXPECT_TRUE(screen().cursor_shown);
  EXPECT_EQ(screen().row, 15);
  EXPECT_EQ(screen().col, 44);
}

TEST_F(MainMenuTest, MenuIsRedrawnWholeAfterAScreen) {
  make_database("DB", {{"NAME", 5}});
  type("7db\r");  // Field Info, then its key prompt
  type("x");
  type("8");
  run_program();
  // What the terminal showed while waiting for choice 8: the whole menu
  // again, nothing of Field Info left.
  expect_picture(MENU, term.last_presented);
  // On the way out the screen is left clear, the cursor shown at the top.
  EXPECT_EQ(picture(), "");
  EXPECT_TRUE(screen().cursor_shown);
  EXPECT_EQ(screen().row, 0);
  EXPECT_EQ(screen().col, 0);
}

TEST_F(MainMenuTest, EachChoiceComesBackToTheMenu) {
  // Each screen ends at once on its first prompt, then the menu returns.
  type("1x");   // Create: X at the introduction
  type("2\r");  // Add: empty name
  type("3\r");  // Print
  type("4\r");  // Display
  type("5\r");  // Sort
  type("6\r");  // Edit
  type("7\r");  // Field Info
  try {
    run_program();
  } catch (const ScriptRanDry&) {
  }
  expect_menu();
  EXPECT_TRUE(screen().cursor_shown);
}

#include "console/input.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/keys.h"
#include "support/test_support.h"
#include "text/code_page.h"

class InputTest : public ScreenTest {};

// A dotted field shows its room as dots and is typed over them, the cursor
// after the last character: a full field takes no more, Backspace brings a
// dot back, and on an empty field does nothing. None of it rings.
TEST_F(InputTest, ADottedFieldIsTypedOverItsDots) {
  struct Case {
    const char* what;
    int row, col;
    const char* typed;
    int width;
    const char* text;
    const char* shown;
    int col_after;
  } cases[] = {
      {"two of five", 7, 30, "ab\r", 5, "ab", "ab... ", 32},
      {"a full field takes no more", 0, 0, "abcdef\b\r", 3, "ab", "ab. ", 2},
      {"Backspace on an empty field", 4, 10, "\b\b\r", 3, "", "... ", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_cursor(c.row, c.col);
    type(c.typed);
    std::string text;
    const long before = bells();
    EXPECT_EQ(read_dotted_field(text, c.width, {}), FieldEnd::Entered);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text_at(c.row, c.col, static_cast<int>(std::strlen(c.shown))), c.shown);
    EXPECT_EQ(screen().col, c.col_after);
    EXPECT_TRUE(screen().cursor_shown);
    EXPECT_EQ(bells() - before, 0);
  }
}

TEST_F(InputTest, CapitalsAreStoredButShownAsTyped) {
  type("sales1\r");
  std::string text;
  read_dotted_field(text, 10, {.capitals = true});
  EXPECT_EQ(text, "SALES1");
  EXPECT_EQ(text_at(0, 0, 6), "sales1");
}

TEST_F(InputTest, CursorFunctionAndOutsideKeysHaveNoEffect) {
  for (int key : {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_F1, KEY_F2, KEY_UNKNOWN, 9, 0xC8})
    press(key);
  // The x is printable, but Accept::Digits turns it away, so the 7 is the first character stored.
  type("x7\r");
  std::string text;
  read_dotted_field(text, 4, {.accept = Accept::Digits});
  EXPECT_EQ(text, "7");
  EXPECT_EQ(text_at(0, 0, 4), "7...");
  EXPECT_EQ(bells(), 0);
}

TEST_F(InputTest, PlainFieldBlanksOnBackspace) {
  set_cursor(7, 16);
  type("Sales\b\r");
  std::string text;
  read_plain_field(text, 40, {.capitals = true});
  EXPECT_EQ(text, "SALE");
  EXPECT_EQ(text_at(7, 16, 6), "Sale  ");
}

TEST_F(InputTest, LeadingSpaceCanBeRefused) {
  // No Enter is queued here: the refused space ends the read by itself.
  type(" ");
  std::string text;
  EXPECT_EQ(read_dotted_field(text, 15, {.capitals = true, .refuse_leading_space = true}),
            FieldEnd::LeadingSpace);
  // A space is refused only in the first position; after the a it is stored.
  type("a b\r");
  EXPECT_EQ(read_dotted_field(text, 15, {.capitals = true, .refuse_leading_space = true}),
            FieldEnd::Entered);
  EXPECT_EQ(text.size(), 3u);
  EXPECT_EQ(text, "A B");
}

TEST_F(InputTest, FlashedMessageRingsPausesAndIsErased) {
  put_at(9, 0, "under the message, and past it");
  cursor_on();
  flash_message(9, 4, "*** X ***");
  ASSERT_EQ(term.paused_screens.size(), 1u);
  EXPECT_EQ(term.paused_screens[0].row_text(9).substr(0, 30), "    *** X ***sage, and past it");
  EXPECT_EQ(bells(), 1);
  EXPECT_FALSE(screen().cursor_shown);
  // The message's 9 characters cover columns 4 to 12, and columns 0 to 3 are blanked as well.
  // Erasing leaves 13 blanks and does not bring back the text that was underneath.
  EXPECT_EQ(row(9), std::string(13, ' ') + "sage, and past it" + std::string(50, ' '));
  EXPECT_EQ(screen().col, 13);
}

TEST_F(InputTest, ChoiceWaitsForItsSet) {
  // The q and the Esc are outside the set and ring once each; the x is taken as X.
  type("q\x1bx");
  EXPECT_EQ(read_choice("X\r", true), 'X');
  EXPECT_EQ(bells(), 2);
  // With false as the second argument the refused z is silent, so the count stays at 2.
  type("zy");
  EXPECT_EQ(read_choice("YN", false), 'Y');
  EXPECT_EQ(bells(), 2);
}

// The printable set runs from the space to the tilde; nothing beyond it is
// taken, in a dotted field, a plain one or a typed line.
TEST_F(InputTest, ThePrintableSetFromSpaceToTilde) {
  std::string text;
  press(1);
  type(" ~");
  press(KEY_BACKSPACE);
  type("~}");
  // Code 127 comes just after the tilde and is ignored, not taken as a backspace: the } before it
  // stays.
  press(127);
  type("\r");
  EXPECT_EQ(read_plain_field(text, 10, {}), FieldEnd::Entered);
  EXPECT_EQ(text.size(), 3u);
  EXPECT_EQ(text, " ~}");
  // The string still holds the previous answer, so a size of 2 also shows that the reader starts
  // it afresh.
  type("~a\r");
  EXPECT_EQ(read_dotted_field(text, 5, {.capitals = true}), FieldEnd::Entered);
  EXPECT_EQ(text.size(), 2u);
  EXPECT_EQ(text, "~A");
  type("~~ x\r");
  EXPECT_EQ(read_line_word(0), "~~");
}

// A mark typed after a letter it makes no letter with (q and U+0301) is
// the page's own mark where it has one (CP1258), kept as its byte after the
// letter; where the two make one letter the page has, they are that byte.
TEST_F(InputTest, AMarkThatMakesNoLetterIsKeptAsTheMarkItIs) {
  InLocale utf8("C.UTF-8");
  const CodePage cp1258 = *CodePage::named("CP1258");
  struct Case {
    char32_t letter;
    const char* kept;
  } cases[] = {{U'q', "q\xec"}, {U'e', "\xe9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.letter));
    press(character_key(c.letter));
    press(character_key(U'\u0301'));
    type("\r");
    std::string text;
    EXPECT_EQ(read_plain_field(text, 5, {.code_page = &cp1258}), FieldEnd::Entered);
    EXPECT_EQ(text, c.kept);
  }
}

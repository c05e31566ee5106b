/*
 * Checks how a line of text becomes a word, a number or a single character. Two tables try the
 * parsing functions on plain strings; the fixture tests then queue keys and call the readers,
 * which also echo the line, handle backspace and move to the next row on Enter. A number or
 * character that is absent comes back as nullopt, while an absent word comes back as an empty
 * string.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "support/test_support.h"

TEST(LineWord, Table) {
  struct Case {
    const char* line;
    // A width of 0 means no limit: the 17 letters come back whole, while 8 cuts 12/31/1983 to
    // 12/31/19.
    size_t width;
    const char* want;
  } cases[] = {
      {"", 15, ""},
      {"   ", 15, ""},
      {"name", 15, "name"},
      {"  two words", 15, "two"},
      {"\tTAB\tx", 15, "TAB"},
      {"12/31/1983", 8, "12/31/19"},
      {"LTX", 2, "LT"},
      {"abcdefghijklmnopq", 0, "abcdefghijklmnopq"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_word(c.line, c.width), c.want) << c.line;
}

TEST(LineNumber, Table) {
  struct Case {
    const char* line;
    bool found;
    // Numbers too large for a long are held at LONG_MAX. The lowest one expected is -LONG_MAX, one
    // above LONG_MIN, so a result can be negated without overflow.
    long want;
  } cases[] = {
      {"7", true, 7},
      {"  7abc", true, 7},
      {"-3", true, -3},
      {"12abc", true, 12},
      {"", false, 0},
      {"abc", false, 0},
      {"- 3", false, 0},
      {"  40000", true, 40000},
      {"0", true, 0},
      // 64 bits; beyond them the largest number, which no count reaches.
      {"4294967396", true, 4294967396L},
      {"12345678901", true, 12345678901L},
      {"99999999999999999999", true, LONG_MAX},
      {"9223372036854775807", true, LONG_MAX},
      {"9223372036854775808", true, LONG_MAX},
      {"-9223372036854775808", true, -LONG_MAX},
  };
  for (const Case& c : cases) {
    const std::optional<long> value = line_number(c.line);
    EXPECT_EQ(value.has_value(), c.found) << c.line;
    // 99 is no row's expected number, so a missing value cannot pass for a real 0.
    EXPECT_EQ(value.value_or(99), c.found ? c.want : 99) << c.line;
  }
}

class ReadLineTest : public ScreenTest {};

TEST_F(ReadLineTest, EchoesEditsAndMovesToTheNextRow) {
  set_cursor(21, 50);
  type("12x\b3\r");
  EXPECT_EQ(read_line_number(), 123);
  EXPECT_EQ(text_at(21, 50, 4), "123 ");
  EXPECT_EQ(screen().row, 22);
  EXPECT_EQ(screen().col, 0);
}

TEST_F(ReadLineTest, NumberWithoutDigitsIsNone) {
  type("abc\r");
  EXPECT_EQ(read_line_number(), std::nullopt);
  type("\r");
  EXPECT_EQ(read_line_number(), std::nullopt);
}

TEST_F(ReadLineTest, CharacterAndWordAnswers) {
  type(" d\r");
  // The first character counts even when it is a space; unlike the word reader, this one skips
  // nothing.
  EXPECT_EQ(read_line_char(), ' ');
  type("\r");
  EXPECT_EQ(read_line_char(), std::nullopt);
  type("   NAME rest\r");
  EXPECT_EQ(read_line_word(15), "NAME");
  type("  ABCDEFGHIJKLMNOPQ\r");
  EXPECT_EQ(read_line_word(15), "ABCDEFGHIJKLMNO");
  type("  \r");
  EXPECT_EQ(read_line_word(15), "");
}

TEST_F(ReadLineTest, StopsTakingCharactersAtColumn79) {
  set_cursor(9, 70);
  type(std::string(20, 'w') + "\r");
  // From column 70 the line takes columns 70 to 78, nine characters. Column 79 stays blank, so the
  // echo does not wrap and Enter moves down just one row.
  EXPECT_EQ(read_line_word(0).size(), 9u);
  EXPECT_EQ(text_at(9, 70, 10), "wwwwwwwww ");
  EXPECT_EQ(screen().row, 10);
}

TEST_F(ReadLineTest, IgnoresCursorAndFunctionKeys) {
  press(KEY_LEFT);
  press(KEY_F1);
  press(KEY_UNKNOWN);
  type("5\r");
  EXPECT_EQ(read_line_number(), 5);
  EXPECT_EQ(text_at(0, 0, 2), "5 ");
}

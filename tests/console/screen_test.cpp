/*
 * Drives the console's output routines on the 25 by 80 simulated screen and reads back cells,
 * cursor position and bell count. Much of it concerns the edges: writing in column 79 wraps at
 * once, and doing so on row 24 scrolls the whole screen. The clearing routines are checked for
 * what they leave alone as well as for what they blank. The last test sends stored bytes through
 * two code pages, in a UTF-8 locale and in the C locale.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

class ConsoleTest : public ScreenTest {};

TEST_F(ConsoleTest, PutCharRules) {
  struct Case {
    int row, col;
    std::string text;
    int want_row, want_col;
    // Only as many cells as this text has are compared, so a row says nothing about what follows.
    // In the wrap case, a and b fill columns 78 and 79, and the c lands on row 4, leaving the
    // cursor in column 1.
    std::string want_row_text;  // of the starting row, from column 0
  } cases[] = {
      {3, 5, "ab\ncd", 4, 2, "     ab"},                  // "\n" is CR LF
      {3, 0, "\b\bx", 3, 1, "x"},                         // backspace stops at column 0
      {3, 2, "ab\b\bX", 3, 3, "  Xb"},                    // backspace moves, does not erase
      {3, 78, "abc", 4, 1, std::string(78, ' ') + "ab"},  // wraps from column 79
      {3, 0,
       "a\x07"
       "b",
       3, 2, "ab"},                         // bell does not move
      {3, 0, "\x01\x7f\xe9", 3, 3, "???"},  // other controls show as '?'
  };
  for (const Case& c : cases) {
    // Each case starts on a blank screen; otherwise text from an earlier case on the same row
    // could satisfy or spoil the comparison.
    console_screen() = Screen();
    set_cursor(c.row, c.col);
    put_text(c.text.c_str());
    EXPECT_EQ(screen().row, c.want_row) << c.text;
    EXPECT_EQ(screen().col, c.want_col) << c.text;
    EXPECT_EQ(row(c.row).substr(0, c.want_row_text.size()), c.want_row_text) << c.text;
  }
}

TEST_F(ConsoleTest, BellIsCounted) {
  put_char(7);
  put_char(7);
  EXPECT_EQ(bells(), 2);
  EXPECT_EQ(row(0), std::string(80, ' '));
}

TEST_F(ConsoleTest, WritingPastTheLastRowScrolls) {
  set_cursor(0, 0);
  put_text("top");
  set_cursor(24, 0);
  // The newline on row 24 scrolls everything up by one, so "bottom" is found on row 23 and "next"
  // on row 24.
  put_text("bottom\nnext");
  EXPECT_EQ(text_at(23, 0, 6), "bottom");
  EXPECT_EQ(text_at(24, 0, 5), "next ");
  EXPECT_EQ(screen().row, 24);
  EXPECT_EQ(text_at(0, 0, 3), "   ");  // "top" scrolled away
  // Filling the last cell scrolls without waiting for another character: the z is already on row
  // 23 when it is read back. Code that fills row 24 has to stop at column 78 to keep the screen
  // still.
  set_cursor(24, 79);
  put_char('z');
  EXPECT_EQ(text_at(23, 79, 1), "z");
  EXPECT_EQ(screen().row, 24);
  EXPECT_EQ(screen().col, 0);
}

TEST_F(ConsoleTest, ClearsKeepTheirBoundsAndTheCursor) {
  for (int r = 0; r < 25; r++) {
    set_cursor(r, 0);
    // Stops before column 79, since writing that cell on row 24 would scroll the pattern away.
    for (int c = 0; c < 79; c++) put_char('#');
  }
  // Both corners are included: rows 3 to 5 and columns 10 to 20, which makes 11 blanks between the
  // # marks in columns 9 and 21.
  clear_window(3, 10, 5, 20);
  EXPECT_EQ(text_at(2, 9, 13), "#############");
  EXPECT_EQ(text_at(3, 9, 13), "#           #");
  EXPECT_EQ(text_at(5, 9, 13), "#           #");
  EXPECT_EQ(text_at(6, 9, 13), "#############");
  set_cursor(10, 40);
  clear_to_eol();
  EXPECT_EQ(row(10), std::string(40, '#') + std::string(40, ' '));
  EXPECT_EQ(screen().row, 10);
  EXPECT_EQ(screen().col, 40);
  set_cursor(20, 5);
  // Clears the rest of row 20 from column 5 and all rows below it, and leaves row 19 as it was.
  clear_to_eos();
  EXPECT_EQ(row(20), "#####" + std::string(75, ' '));
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(text_at(19, 0, 3), "###");
  EXPECT_EQ(screen().col, 5);
  clear_screen();
  for (int r = 0; r < 25; r++) EXPECT_EQ(row(r), std::string(80, ' '));
}

TEST_F(ConsoleTest, PutFormattedWidths) {
  put_formatted("[%5d][%-5d][%ld][%-6s][%4s][%c]", 42, 7, 40000L, "ab", "xyz", 'q');
  EXPECT_EQ(text_at(0, 0, 38), "[   42][7    ][40000][ab    ][ xyz][q]");
}

TEST_F(ConsoleTest, DrawRuleFillsTheRowAndMovesOn) {
  set_cursor(22, 0);
  draw_rule();
  EXPECT_EQ(row(22), std::string(80, '_'));
  EXPECT_EQ(screen().row, 23);
  EXPECT_EQ(screen().col, 0);
}

TEST_F(ConsoleTest, CursorVisibility) {
  cursor_off();
  EXPECT_FALSE(screen().cursor_shown);
  cursor_on();
  EXPECT_TRUE(screen().cursor_shown);
}

// A stored byte on the screen: its character in the database's code page
// where a UTF-8 terminal can show it in one column, '?' for anything else;
// in the C locale every byte from 128 up is '?'. Control bytes never act.
TEST_F(ConsoleTest, StoredBytesShownByTheirCodePage) {
  const CodePage cp437 = *CodePage::named("CP437");
  const CodePage cp1252 = *CodePage::named("CP1252");
  struct Case {
    const char* what;
    // A std::string with an explicit length is needed for the control bytes, as one of them is a
    // NUL that would end a C string early.
    std::string bytes;
    const char* cp437_utf8;
    const char* cp1252_utf8;
  } cases[] = {
      {"letters", "M\x81ller \x82t\xe9", "Müller ét\u0398", "M?ller ‚té"},
      {"a box character", "\xc4\xb3\xda", "─│┌", "Ä³Ú"},
      {"a byte CP1252 leaves undefined", "\x81\x8d\x8f", "üìÅ", "???"},
      {"control bytes", std::string("\x01\x1b\x7f\x00\x0a", 5), "?????", "?????"},
      {"C1 bytes of CP1252", "\x80\x85\x9f", "Çàƒ", "€…Ÿ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool utf8 : {true, false}) {
      // The optional keeps the locale object alive to the end of this pass, and holds nothing when
      // the C locale is being tested.
      std::optional<InLocale> locale;
      if (utf8) locale.emplace("C.UTF-8");
      for (const CodePage* page : {&cp437, &cp1252}) {
        console_screen() = Screen();
        // Where char is signed, 0x81 would become a negative number without the cast.
        for (char b : c.bytes) put_stored_char(static_cast<unsigned char>(b), *page);
        std::string want = page == &cp437 ? c.cp437_utf8 : c.cp1252_utf8;
        if (!utf8) {
          // The C locale: ASCII stays, everything else is '?'.
          want.clear();
          for (char b : c.bytes) {
            unsigned char u = static_cast<unsigned char>(b);
            // Both pages expect the same text here: the bytes of M\x81ller give M?ller, because
            // 0x81 is above 126.
            want += u >= 32 && u < 127 ? b : '?';
          }
        }
        EXPECT_EQ(text_at(0, 0, static_cast<int>(c.bytes.size())), want)
            << (utf8 ? "UTF-8 " : "C ") << page->name();
        // Columns are counted, not UTF-8 bytes: the ten stored letters end at column 10 though ü
        // takes two bytes.
        EXPECT_EQ(screen().col, static_cast<int>(c.bytes.size()));  // one column each
      }
    }
  }
}

#include "text/shown.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

// What a message shows of a file's bytes: printable ASCII and the locale's
// printable characters as they are, a backslash doubled so that \xNN is
// never ambiguous, everything else (controls, DEL, C1, bytes that are no
// character of the locale) as \xNN.
TEST(Escaped, NothingInAMessageActsOnTheTerminal) {
  struct Case {
    const char* locale;
    std::string bytes, shown;
  } cases[] = {
      {"C", "Name_1", "Name_1"},
      {"C", "a\\x1b", "a\\\\x1b"},  // a backslash, then text that looks like an escape
      {"C", "\x1b[2J", "\\x1b[2J"},
      {"C", "N\x7f", "N\\x7f"},
      {"C", std::string("a\0b", 3), "a\\x00b"},
      {"C", "M\xc3\xbcller", "M\\xc3\\xbcller"},  // no such characters in C
      {"C.UTF-8", "M\xc3\xbcller", "M\xc3\xbcller"},
      {"C.UTF-8",
       "\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},                                // U+009B, CSI, a control
      {"C.UTF-8", "\xc3", "\\xc3"},                    // a character cut short
      {"C.UTF-8", "\xe2\x80\xae", "\\xe2\\x80\\xae"},  // a direction override, not printable
  };
  for (const Case& c : cases) {
    InLocale locale(c.locale);
    EXPECT_EQ(escaped(c.bytes), c.shown) << c.locale << " " << c.shown;
  }
}

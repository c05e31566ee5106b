#include "console/size_notice.h"

#include <gtest/gtest.h>

// Wrapped at spaces for every size; where even a word does not fit, the
// notice ends before it.
TEST(SizeNotice, WrapsAtSpacesAndNeverCutsAWord) {
  using Lines = std::vector<std::string>;
  struct Case {
    int cols, rows;
    // Empty strings are the blank rows between paragraphs. They use up height but are not returned
    // at the end: 30 by 4 gives three lines, as the fourth would be blank. At width 7 nothing is
    // returned, because the first word needs 8.
    Lines lines;
  };
  const std::vector<Case> cases = {
      {79,
       25,
       {"Quartole needs a terminal of at least 80 columns by 25 rows.", "",
        "This one has 79 columns and 25 rows: please enlarge it.", "", "Press Ctrl-C to leave."}},
      {30,
       8,
       {"Quartole needs a terminal of", "at least 80 columns by 25", "rows.", "",
        "This one has 30 columns and 8", "rows: please enlarge it.", "", "Press Ctrl-C to leave."}},
      {30, 4, {"Quartole needs a terminal of", "at least 80 columns by 25", "rows."}},
      {12, 3, {"Quartole", "needs a", "terminal of"}},
      {7, 25, {}},
      {8, 25, {"Quartole", "needs a", "terminal", "of at",    "least 80", "columns",
               "by 25",    "rows.",   "",         "This one", "has 8",    "columns",
               "and 25",   "rows:",   "please",   "enlarge",  "it.",      "",
               "Press",    "Ctrl-C",  "to",       "leave."}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    EXPECT_EQ(size_notice(c.cols, c.rows), c.lines);
  }
}

// Inside tmux, whose status line takes a row, the notice says so after
// the size, and how to have the row back.
TEST(SizeNotice, InsideTmuxNamesTheStatusLine) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(size_notice(80, 24, true),
            (Lines{"Quartole needs a terminal of at least 80 columns by 25 rows.", "",
                   "This one has 80 columns and 24 rows: please enlarge it.",
                   "Inside tmux its status line takes a row: tmux set status off gives it back.",
                   "", "Press Ctrl-C to leave."}));
  EXPECT_EQ(size_notice(40, 5, true),
            (Lines{"Quartole needs a terminal of at least 80", "columns by 25 rows.", "",
                   "This one has 40 columns and 5 rows:", "please enlarge it."}));
}

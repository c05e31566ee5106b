// What every record screen says when its database cannot be worked on: the
// record file missing, or a database without fields.
#include "opening/record_screen.h"

#include <gtest/gtest.h>

#include "records/records.h"
#include "report/report.h"
#include "sortscreen/sort.h"
#include "support/test_support.h"

using RecordScreenTest = ScreenTest;

// One record screen and what it should show: screen labels a failure through SCOPED_TRACE, run is
// the function the menu name stands for, and picture is compared with the screen captured at the
// pause, not with the one left after run returns.
struct ScreenCase {
  const char* screen;
  void (*run)();
  const char* picture;  // as the pause begins
};

// Each screen gets a database whose definitions load but whose record file is gone, so the failure
// comes after the name has been accepted. The pictures differ slightly on purpose: edit and sort
// put the two message lines one column further left than add, display and print.
TEST_F(RecordScreenTest, MissingRecordFileIsAFatalError) {
  const ScreenCase cases[] = {
      {"add", add_records, R"(
                                  ADD RECORDS
________________________________________________________________________________





                              *** FATAL ERROR ***

                           CANNOT LOCATE "GONE.DBS"
)"},
      {"display", display_records, R"(
                                DISPLAY RECORDS
________________________________________________________________________________





                              *** FATAL ERROR ***

                           CANNOT LOCATE "GONE.DBS"
)"},
      {"edit", edit_records, R"(
                                 EDIT RECORDS
________________________________________________________________________________





                             *** FATAL ERROR ***

                          CANNOT LOCATE "GONE.DBS"
)"},
      {"print", print_records, R"(
                                 PRINT RECORDS
________________________________________________________________________________





                              *** FATAL ERROR ***

                           CANNOT LOCATE "GONE.DBS"
)"},
      {"sort", sort_records, R"(
                                 SORT RECORDS
________________________________________________________________________________





                             *** FATAL ERROR ***

                          CANNOT LOCATE "GONE.DBS"
)"},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.screen);
    // All cases share one fixture, so pauses captured by the previous screen must go, or the count
    // of 1 and the index 0 below would refer to the wrong case.
    term.paused_screens.clear();
    // A blank screen keeps the previous case's text out of this picture.
    console_screen() = Screen();
    make_database("GONE", {{"A", 3}});
    // make_database also creates the record file; removing it leaves just the definitions.
    fs.files.erase("GONE.DBS");
    // Only the name is queued: the message's pause takes no key from the script, and the screen
    // must not ask for a second name.
    type("gone\r");
    c.run();
    ASSERT_EQ(term.paused_screens.size(), 1u);
    expect_picture(c.picture, term.paused_screens[0]);
    EXPECT_EQ(bells(), 1);
    // Sort leaves the cursor as the name prompt left it; the others hide it.
    EXPECT_EQ(term.paused_screens[0].cursor_shown, c.run == static_cast<void (*)()>(sort_records));
    EXPECT_FALSE(fs.exists("GONE.DBS"));  // never created
    EXPECT_EQ(fs.open_count, 0);
    EXPECT_TRUE(term.keys.empty());
  }
}

// A field count of 0 is a valid definition file, so the name is accepted and the refusal comes
// from the screen itself. Display has no case in this table.
TEST_F(RecordScreenTest, DatabaseWithoutFieldsIsSaidSo) {
  const ScreenCase cases[] = {
      {"add", add_records, R"(
                                  ADD RECORDS
________________________________________________________________________________







                         *** NO FIELDS IN DATABASE ***
)"},
      {"edit", edit_records, R"(
                                 EDIT RECORDS
________________________________________________________________________________







                         *** NO FIELDS IN DATABASE ***
)"},
      {"print", print_records, R"(
                                 PRINT RECORDS
________________________________________________________________________________







                         *** NO FIELDS IN DATABASE ***
)"},
      {"sort", sort_records, R"(
                                 SORT RECORDS
________________________________________________________________________________







                         *** NO FIELDS IN DATABASE ***
)"},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.screen);
    term.paused_screens.clear();
    console_screen() = Screen();
    fs.put("NONE.FLD", std::string(3, '\0'));
    // With no fields these five bytes belong to no record; they are there to show that a refused
    // screen neither empties nor completes the file.
    fs.put("NONE.DBS", "stray");
    type("none\r");
    c.run();
    // Exactly one pause means the message was shown once and the screen then returned.
    ASSERT_EQ(term.paused_screens.size(), 1u);
    expect_picture(c.picture, term.paused_screens[0]);
    EXPECT_EQ(fs.get("NONE.DBS"), "stray");
    // The early return must still close whatever files it opened.
    EXPECT_EQ(fs.open_count, 0);
    EXPECT_TRUE(term.keys.empty());
  }
}

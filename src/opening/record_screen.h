// How every screen on an existing database's records begins and what it says
// when the record file fails it: between the screens and the file layer.
#pragma once

#include <memory>
#include <optional>

#include "dbfile/database.h"
#include "dbfile/file_io.h"
#include "dbfile/record_lock.h"

// The screen cleared, its title on row 0 from the column and the rule, the
// database asked for, and a check that it has fields. The database, or none
// when the screen is to return to the menu (no database chosen, or one
// without fields, which it says on row 9 with bell and pause).
std::optional<Database> start_record_screen(int col, const char* title);

// The rule on row 22 and the key legend on row 24 from the column.
void draw_legend(int col, const char* legend);

// How a screen waits for a lock another program holds a moment (a
// quartole-csv command at work, say): a few seconds, "*** WAITING FOR
// ANOTHER PROGRAM ***" centred on its row after a second, a termination
// signal ending the wait. It lives while the opener waits: the wait
// refers to it.
class ScreenWait {
 public:
  explicit ScreenWait(int row);
  ScreenWait(const ScreenWait&) = delete;
  ScreenWait& operator=(const ScreenWait&) = delete;
  const LockWait& wait() const { return wait_; }
  // The wait is over: its notice cleared where it was shown.
  void done();

 private:
  int row_;
  bool shown_ = false;
  LockWait wait_;
};

// Opens the database's record file under its lock (see record_lock.h): a
// reader's shared one for OpenMode::Read, else a writer's, another
// program's lock waited for a few seconds ("*** WAITING FOR ANOTHER PROGRAM
// ***" on row 9 after a second). When it
// cannot be opened, shows the "*** FATAL ERROR ***" / "CANNOT LOCATE" pair
// (the first on row 7 from indent, the name on row 9 three columns further
// left, bell and pause); when another copy of the program works on it, says
// so; a journal beside it that cannot be settled is named as the database
// prompt names it. nullptr then.
std::unique_ptr<File> open_record_file(const Database& db, OpenMode mode, int indent = 30);

// Another copy of the program works on the database: the work area cleared
// and "*** DATABASE IN USE BY ANOTHER PROGRAM ***" on row 9, bell and pause.
void show_in_use();

// An empty record file: "*** NO RECORDS IN FILE ***" on row 4 from the
// column, with bell and pause, for the screen to return to the menu.
void show_no_records(int column);

// A record file that failed under a screen: the message on row 19, with bell
// and pause, for the screen to return to the menu.
void show_record_error(const char* message);
constexpr const char* READ_ERROR = "*** ERROR READING RECORD ***";
constexpr const char* WRITE_ERROR = "*** ERROR WRITING RECORD ***";

// The whole records in the file; the read error is shown where its size
// cannot be learnt.
Result<long> count_records_or_say(File& file, int length);

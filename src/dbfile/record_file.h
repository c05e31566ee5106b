// What the record screens share around their record file.
#pragma once

// The "*** FATAL ERROR ***" / "CANNOT LOCATE" pair for a record file that
// cannot be opened: rows 3..21 cleared, the first line on row 7 after indent
// blanks, the name on row 9 three columns further left, bell and pause.
void show_cannot_locate(const char* file_name, int indent = 30);

// A database without fields has no records to work on: says so on row 9,
// with bell and pause, for the screen to return to the menu.
void show_no_fields();

// The record-number prompt and row that Display and Edit share.
#pragma once

// Writes the prompt on row 21 from the column and reads a number after it:
// the number, or 0 when none was typed.
long ask_record_number(int col, const char* prompt);

// "*** RECORD OUT OF RANGE ***" on row 21, with bell and pause; the caller
// erases it.
void show_out_of_range();

// "Record #N" on row 6 from column 10, the rest of the row cleared of a
// longer number shown before.
void show_record_number(long n);

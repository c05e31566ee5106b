// The record form shared by Add and Edit: one row per field, the values
// typed over in place, cursor keys moving between and within the fields.
#pragma once

struct FormStyle {
  int first_row;         // the row of the first field
  int value_col;         // where every value starts
  const char* rubout;    // what Backspace writes: "\b.\b" or "\b \b"
  bool enter_completes;  // Enter on the last field completes the form
  bool f2_ends;          // F2 ends the form as F1 does
};

enum class FormEnd { Completed, F1, F2 };

// Edits the record (the fields' values back to back, in definition order) on
// the screen until the form ends; *typed is set when any character was taken.
FormEnd edit_form(char* record, const FormStyle& style, bool* typed);

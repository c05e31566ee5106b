// The record form shared by Add and Edit: one row per field, the values
// typed over in place, cursor keys moving between and within the fields.
#pragma once

#include "dbfile/database.h"

struct FormStyle {
  int first_row = 0;             // the row of the first field
  int value_col = 0;             // where every value starts
  const char* rubout = "\b \b";  // what Backspace writes: "\b.\b" or "\b \b"
  bool enter_completes = false;  // Enter on the last field completes the form
  bool f2_ends = false;          // F2 ends the form as F1 does
};

enum class FormEnd { Completed, F1, F2 };

struct FormOutcome {
  FormEnd how;
  bool typed;  // any character was taken
};

// Edits the record (the fields' values back to back, in definition order) on
// the screen until the form ends. ASCII and the characters of the
// database's code page are taken, each stored as its byte.
FormOutcome edit_form(const Database& db, char* record, const FormStyle& style);

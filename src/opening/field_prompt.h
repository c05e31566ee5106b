// The field-name prompt that Sort, Print and the record selection share.
#pragma once

#include <optional>
#include <string>

#include "dbfile/database.h"

struct ChosenField {
  std::string name;  // the word as typed, in capitals, at most 15 characters
  int offset = 0;    // the field's offset within a record
  int width = 0;     // the field's width
};

// Asks for a field name on row 7, the prompt from the column: the first word
// of the answer, at most 15 characters, turned into capitals and looked up.
// Until it names a field, invalid() says so and erases what it must, and the
// prompt comes again. The field, the cursor hidden; none when no word was
// typed, the cursor still shown.
std::optional<ChosenField> ask_field_name(const Database& db, int col, const char* prompt,
                                          void (*invalid)());

// Which records a report takes: all, or those whose one field compares with a
// typed criteria as the chosen operator says.
#pragma once

#include <optional>
#include <string>

#include "dbfile/database.h"

// The comparisons a selective report offers, in the order of the legend.
enum class SelectOperator { LT, MT, EQ, NE, LE, ME };

struct RecordSelection {
  std::string select_field_name;  // as typed, in capitals
  int select_offset = 0;          // the field's offset within a record
  SelectOperator select_op = SelectOperator::EQ;
  std::string select_criteria;  // as typed, at most 39 characters

  // Whether the report takes the record (length bytes).
  bool selected(const char* record, int length) const;
};

enum class RecordScope { All, Selective };

// Asks "<A>ll Records or <S>elective Records": S (either case) is selective,
// any other key all.
RecordScope choose_record_scope();

// Asks for the select field, the operator and the criteria; none when the
// user left the field or the operator empty.
std::optional<RecordSelection> read_selection(const Database& db);

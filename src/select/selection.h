// Which records a selection takes: those whose bytes from one field's
// offset compare with a criteria as the chosen operator says. The Print
// screen's selective report and quartole-csv's --where share it.
#pragma once

#include <optional>
#include <string>

// The comparisons of a selection, in the order of the Print screen's legend.
enum class SelectOperator { LT, MT, EQ, NE, LE, ME };

// The operator of the two letters (in capitals), if they name one.
std::optional<SelectOperator> select_operator_named(const std::string& letters);

struct RecordSelection {
  std::string select_field_name;  // in capitals
  int select_offset = 0;          // the field's offset within a record
  SelectOperator select_op = SelectOperator::EQ;
  std::string select_criteria;  // in the database's code page

  // Whether the selection takes the record (length bytes).
  bool selected(const char* record, int length) const;
};

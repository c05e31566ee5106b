#include "select/selection.h"

#include <algorithm>

std::optional<SelectOperator> select_operator_named(const std::string& letters) {
  // In the order of SelectOperator.
  static const char* const names[] = {"LT", "MT", "EQ", "NE", "LE", "ME"};
  for (int k = 0; k < 6; k++)
    if (letters == names[k]) return static_cast<SelectOperator>(k);
  return std::nullopt;
}

// <0, 0 or >0 as the record's bytes at the select offset come before, equal
// or after the criteria, over the criteria's length. Positions past the end
// of the record count as lower than any byte.
static int compare_with_criteria(const RecordSelection& s, const unsigned char* record,
                                 int length) {
  const auto* criteria = reinterpret_cast<const unsigned char*>(s.select_criteria.c_str());
  // An empty criteria: the field's first byte against NUL.
  const size_t n = std::max<size_t>(s.select_criteria.size(), 1);
  for (size_t i = 0; i < n; i++) {
    long at = s.select_offset + static_cast<long>(i);
    if (at >= length) return -1;
    if (record[at] != criteria[i]) return record[at] < criteria[i] ? -1 : 1;
  }
  return 0;
}

bool RecordSelection::selected(const char* record, int length) const {
  int c = compare_with_criteria(*this, reinterpret_cast<const unsigned char*>(record), length);
  switch (select_op) {
    case SelectOperator::LT:
      return c < 0;
    case SelectOperator::MT:
      return c > 0;
    case SelectOperator::EQ:
      return c == 0;
    case SelectOperator::NE:
      return c != 0;
    case SelectOperator::LE:
      return c <= 0;
    case SelectOperator::ME:
      return c >= 0;
  }
  return false;
}

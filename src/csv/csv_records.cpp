/*
 * Resolves CSV headers to database fields and converts values between rows and fixed-width
 * records. Names are looked up once, giving a ColumnMap whose entry c belongs to value c of each
 * later row; row_to_record then follows the numbers without looking at names again. The header and
 * row checks go on past a bad column or value, so one call reports all it finds. No state is kept
 * between calls.
 */
#include "csv/csv_records.h"

#include <algorithm>

#include "text/capitals.h"
#include "text/names.h"
#include "text/shown.h"

namespace {

// The rule names were made by before: each run of spaces and of bytes
// outside printable ASCII one '_'. A database made so is matched still.
std::string older_field_name_of(std::string_view header) {
  std::string name;
  bool in_run = false;
  for (char c : header) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 32 && u < 127) {
      name += static_cast<char>(to_capital(u));
      in_run = false;
    } else if (!in_run) {
      name += '_';
      in_run = true;
    }
    // A turn adds at most one character, so stopping here leaves nothing over the limit and a long
    // header is not read to its end. A header "a  b" gives "A_B".
    if (name.size() >= FIELD_NAME_LENGTH) break;
  }
  return name.substr(0, FIELD_NAME_LENGTH);
}

}  // namespace

std::string shown_header(std::string_view header) {
  constexpr size_t SHOWN = 40;
  if (header.size() <= SHOWN) return "'" + escaped(header) + "'";
  // The cut is made before escaping, so 40 counts the header's own bytes: one of 41 shows its
  // first 40, then "...' (41 bytes)".
  return "'" + escaped(header.substr(0, SHOWN)) + "...' (" + std::to_string(header.size()) +
         " bytes)";
}

ColumnMap columns_in_field_order(const Database& db) {
  ColumnMap map;
  for (int k = 0; k < db.field_count(); k++) map.field_of_column.push_back(k);
  return map;
}

// The findings, a line each: Invalid where there is any.
static Status findings(const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  std::string reason;
  for (const std::string& line : lines) reason += (reason.empty() ? "" : "\n") + line;
  return Status::invalid(reason);
}

int field_named_by(const Database& db, std::string_view header) {
  // The current rule is tried on all fields before the older one, so its match wins even over an
  // earlier field that fits only the older rule. An empty name matches nothing.
  for (const std::string& name :
       {field_name_of(header, FIELD_NAME_LENGTH), older_field_name_of(header)})
    for (int k = 0; k < db.field_count(); k++)
      if (!name.empty() && name == db.field_defs()[k].name) return k;
  return -1;
}

int field_typed(const Database& db, std::string_view typed) {
  const int k = field_named_by(db, typed);
  return k >= 0 ? k : db.lookup_field(capitals(std::string(typed)));
}

Status header_is_text(const CsvEncoding& encoding, const std::vector<std::string>& header) {
  std::vector<std::string> found;
  std::string bytes;
  for (const std::string& column : header)
    if (Status text = encoding.to_record(column, &bytes); !text.is_ok())
      found.push_back("column " + shown_header(column) + ": " + text.reason());
  return findings(found);
}

Status columns_from_header(const Database& db, const std::vector<std::string>& header,
                           bool ignore_extra, ColumnMap* map) {
  std::vector<std::string> found;
  std::vector<std::string>* errors = &found;
  std::vector<bool> named(db.field_count(), false);
  map->field_of_column.clear();
  for (const std::string& column : header) {
    const std::string name = field_name_of(column, FIELD_NAME_LENGTH);
    const int field = field_named_by(db, column);
    const std::string where = "column " + shown_header(column) + ": ";
    if (field < 0 && !ignore_extra) errors->push_back(where + "names no field");
    if (field >= 0 && named[field]) errors->push_back(where + "names field " + name + " again");
    if (field >= 0) named[field] = true;
    // Pushed even for a column without a field, as -1: leaving it out would shift each later value
    // into the wrong field.
    map->field_of_column.push_back(field);
  }
  return findings(found);
}

Status row_to_record(const Database& db, const CsvEncoding& encoding, const ColumnMap& map,
                     const std::vector<std::string>& row, std::string* record) {
  std::vector<std::string> found;
  std::vector<std::string>* errors = &found;
  record->assign(db.record_length(), ' ');
  std::string bytes;
  for (size_t c = 0; c < std::min(row.size(), map.field_of_column.size()); c++) {
    int k = map.field_of_column[c];
    if (k < 0) continue;
    const FieldDef& field = db.field_defs()[k];
    // Made only for an error: most rows have none.
    auto where = [&] { return "field " + field.name + ": "; };
    if (Status text = encoding.to_record(row[c], &bytes); !text.is_ok()) {
      errors->push_back(where() + text.reason());
      continue;
    }
    if (bytes.size() > static_cast<size_t>(field.width)) {
      errors->push_back(where() + counted(static_cast<long>(bytes.size()), "character") +
                        ", width is " + std::to_string(field.width));
      continue;
    }
    // As many spaces are replaced as bytes put in, so the record keeps its length: "AB" in a field
    // of width 5 leaves three pad spaces.
    record->replace(db.field_offset(k), bytes.size(), bytes);
  }
  return findings(found);
}

std::string field_value(const Database& db, const char* record, int k) {
  std::string value(record + db.field_offset(k), db.field_defs()[k].width);
  // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // value is erased.
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

#include "csv/csv_records.h"

#include "text/capitals.h"

ColumnMap columns_in_field_order(const Database& db) {
  ColumnMap map;
  for (int k = 0; k < db.field_count(); k++) map.field_of_column.push_back(k);
  return map;
}

bool columns_from_header(const Database& db, const std::vector<std::string>& header,
                         bool ignore_extra, ColumnMap* map, std::vector<std::string>* errors) {
  size_t before = errors->size();
  std::vector<bool> named(db.field_count(), false);
  map->field_of_column.clear();
  for (const std::string& column : header) {
    int field = -1;
    for (int k = 0; k < db.field_count() && field < 0; k++)
      if (capitals(column) == db.field_defs()[k].name) field = k;
    if (field < 0 && !ignore_extra) errors->push_back("column " + column + ": names no field");
    if (field >= 0 && named[field]) errors->push_back("column " + column + ": named twice");
    if (field >= 0) named[field] = true;
    map->field_of_column.push_back(field);
  }
  return errors->size() == before;
}

bool row_to_record(const Database& db, const CsvEncoding& encoding, const ColumnMap& map,
                   const std::vector<std::string>& row, std::string* record,
                   std::vector<std::string>* errors) {
  if (row.size() != map.field_of_column.size()) {
    errors->push_back(std::to_string(row.size()) + " values, " +
                      std::to_string(map.field_of_column.size()) + " columns");
    return false;
  }
  size_t before = errors->size();
  record->assign(db.record_length(), ' ');
  std::string bytes, why;
  for (size_t c = 0; c < row.size(); c++) {
    int k = map.field_of_column[c];
    if (k < 0) continue;
    const FieldDef& field = db.field_defs()[k];
    std::string where = "field " + field.name + ": ";
    if (!encoding.to_record(row[c], &bytes, &why)) {
      errors->push_back(where + why);
      continue;
    }
    if (bytes.size() > static_cast<size_t>(field.width)) {
      errors->push_back(where + std::to_string(bytes.size()) + " characters, width is " +
                        std::to_string(field.width));
      continue;
    }
    bool control = false;
    for (unsigned char b : bytes) control = control || b < 32;
    if (control) {
      errors->push_back(where + "holds a line end or another control byte");
      continue;
    }
    record->replace(db.field_offset(k), bytes.size(), bytes);
  }
  return errors->size() == before;
}

std::string field_value(const Database& db, const char* record, int k) {
  std::string value(record + db.field_offset(k), db.field_defs()[k].width);
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

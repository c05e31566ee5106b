#include "csv/csv_records.h"

#include <gtest/gtest.h>

namespace {
Database name_and_city() { return Database("P", {{"NAME", 5}, {"CITY", 3}}); }
std::string joined(const std::vector<std::string>& errors) {
  std::string out;
  for (const std::string& e : errors) out += e + ";";
  return out;
}
}  // namespace

TEST(CsvRecords, HeaderNamesTheColumns) {
  const Database f = name_and_city();
  struct Case {
    std::vector<std::string> header;
    bool ignore_extra;
    std::vector<int> fields;
    const char* errors;
  } cases[] = {
      {{"name", "City"}, false, {0, 1}, ""},
      {{"CITY", "NAME"}, false, {1, 0}, ""},  // in another order
      {{"city"}, false, {1}, ""},             // NAME left blank
      {{"name", "zip"}, false, {0, -1}, "column zip: names no field;"},
      {{"name", "zip"}, true, {0, -1}, ""},
      {{"name", "NAME"}, false, {0, 0}, "column NAME: named twice;"},
  };
  for (const Case& c : cases) {
    ColumnMap map;
    std::vector<std::string> errors;
    EXPECT_EQ(columns_from_header(f, c.header, c.ignore_extra, &map, &errors), !*c.errors);
    EXPECT_EQ(map.field_of_column, c.fields);
    EXPECT_EQ(joined(errors), c.errors);
  }
}

TEST(CsvRecords, RowsBecomeRecordsOrErrors) {
  const Database f = name_and_city();
  ColumnMap in_order = columns_in_field_order(f);
  ColumnMap reversed;
  reversed.field_of_column = {1, 0};
  ColumnMap city_only;
  city_only.field_of_column = {1};
  struct Case {
    const ColumnMap& map;
    std::vector<std::string> row;
    const char* record;
    const char* errors;
  } cases[] = {
      {in_order, {"ann", "rom"}, "ann  rom", ""},
      {in_order, {"adams", "x"}, "adamsx  ", ""},  // exactly the width
      {in_order, {"adamsy", "x"}, "", "field NAME: 6 bytes, width is 5;"},
      {in_order, {"a", "b", "c"}, "", "3 values, 2 columns;"},
      {in_order, {"a"}, "", "1 values, 2 columns;"},
      {in_order, {"a\nb", "x"}, "", "field NAME: holds a line end or another control byte;"},
      {in_order, {"a", "\x01"}, "", "field CITY: holds a line end or another control byte;"},
      {reversed, {"rom", "ann"}, "ann  rom", ""},
      {city_only, {"rom"}, "     rom", ""},
      {in_order, {" a", "\xe9t\xe9"}, " a   \xe9t\xe9", ""},
  };
  for (const Case& c : cases) {
    std::string record;
    std::vector<std::string> errors;
    bool made = row_to_record(f, c.map, c.row, &record, &errors);
    EXPECT_EQ(made, !*c.errors) << c.errors;
    if (made) {
      EXPECT_EQ(record, c.record);
    }
    EXPECT_EQ(joined(errors), c.errors);
  }
  EXPECT_EQ(field_value(f, "ann  rom", 0), "ann");
  EXPECT_EQ(field_value(f, " a   x  ", 0), " a");
  EXPECT_EQ(field_value(f, " a   x  ", 1), "x");
}

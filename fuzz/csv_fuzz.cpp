// libFuzzer target for the CSV import reader: any bytes as the rows of a
// three-field database. An input taken whole must come out again, exported
// the way quartole-csv exports, as an input taken whole to the same records.
#include <cstdint>
#include <string>
#include <vector>

#include "csv/csv_records.h"
#include "csv/csv_text.h"

namespace {

Database three_fields() { return Database("FUZZ", {{"A", 5}, {"B", 10}, {"C", 1}}); }

// UTF-8 text into CP437, as quartole-csv reads it by default.
const CsvEncoding& encoding() {
  static const CsvEncoding utf8 = *CsvEncoding::named("UTF-8", CodePage::standard());
  return utf8;
}

// The records the text makes (after its header row, when it has one), or
// false when any row is refused.
bool records_of(const std::string& text, const Database& fields, bool header,
                std::vector<std::string>* records) {
  const ColumnMap map = columns_in_field_order(fields);
  bool refused = false;
  CsvReader reader([&](const CsvRow& row) {
    if (header) {
      header = false;
      return;
    }
    std::string record;
    if (row.count == map.field_of_column.size() &&
        row_to_record(fields, encoding(), map, row.values, &record).is_ok())
      records->push_back(record);
    else
      refused = true;
  });
  return reader.feed(text.data(), text.size()).is_ok() && reader.finish().is_ok() && !refused;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Database fields = three_fields();
  std::vector<std::string> records;
  if (!records_of(std::string(reinterpret_cast<const char*>(data), size), fields, false, &records))
    return 0;
  // As quartole-csv exports: the header row first, so that no value can be
  // taken for a byte-order mark.
  std::string exported = "A,B,C\r\n";
  for (const std::string& record : records) {
    for (int k = 0; k < fields.field_count(); k++) {
      if (k > 0) exported += ',';
      std::string value;
      if (!encoding().to_text(field_value(fields, record.data(), k), &value).is_ok())
        __builtin_trap();
      append_csv_value(exported, value.data(), value.size());
    }
    exported += "\r\n";
  }
  std::vector<std::string> again;
  if (!records_of(exported, fields, true, &again) || again != records) __builtin_trap();
  return 0;
}

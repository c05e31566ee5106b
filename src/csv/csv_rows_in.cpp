/*
 * Feeds rows one by one through the header check or the record conversion, passing each row's
 * status to the shared RowErrors, whose count decides whether records are still written.
 */
#include "csv/csv_rows_in.h"

void RowChecker::row(const CsvRow& row) {
  rows_++;
  Status why;
  if (!header_done_ && !options_.no_header) {
    header_done_ = true;
    if (row.count > MAX_ROW_VALUES) {
      why = data_failure("more than " + std::to_string(MAX_ROW_VALUES) + " columns");
    } else {
      why = header_is_text(encoding_, row.values);
      if (why.is_ok()) why = columns_from_header(db_, row.values, options_.ignore_extra, &map_);
      if (std::string hint = separator_hint(row.values, options_); !why.is_ok() && !hint.empty())
        why = data_failure(why.reason() + " (" + hint + ")");
    }
  } else {
    why = row_fits(row, map_.field_of_column.size(), options_.ragged);
    if (why.is_ok()) why = row_to_record(db_, encoding_, map_, row.values, &record_);
    if (why.is_ok()) records_++;
    // After an error, good rows are still checked and counted, but no longer written.
    if (why.is_ok() && errors_.count() == 0) out_.add(record_);
  }
  errors_.add(row.line, why);
}

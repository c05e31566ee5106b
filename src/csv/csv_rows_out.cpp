/*
 * Builds CSV text for a header and for records. Each value is trimmed of its padding, converted to
 * the text's encoding, masked for a terminal if need be, and only then quoted, so quoting sees the
 * final characters.
 */
#include "csv/csv_rows_out.h"

#include "csv/csv_records.h"
#include "csv/csv_text.h"
#include "text/shown.h"

std::string header_row(const Database& db, const std::vector<int>& fields, char separator,
                       const char* line_end) {
  std::string text;
  for (size_t i = 0; i < fields.size(); i++) {
    if (i > 0) text += separator;
    const std::string& name = db.field_defs()[fields[i]].name;
    append_csv_value(text, name.data(), name.size(), separator);
  }
  return text + line_end;
}

// The database, encoding, fields and line_end are held by reference or pointer and must outlive
// this object; of the options only the separator is copied, so they need not.
RowsOut::RowsOut(const Database& db, const CsvEncoding& encoding, const std::vector<int>& fields,
                 const CsvOptions& options, const char* line_end, bool terminal)
    : db_(db),
      encoding_(encoding),
      fields_(fields),
      separator_(options.separator),
      line_end_(line_end),
      terminal_(terminal),
      quote_empty_(fields.size() == 1) {}

Status RowsOut::add(const char* record, long n) {
  for (size_t i = 0; i < fields_.size(); i++) {
    const int k = fields_[i];
    if (i > 0) text_ += separator_;
    if (Status shown = encoding_.to_text(field_value(db_, record, k), &value_); !shown.is_ok())
      return data_failure(db_.file(DatabaseFile::Records) + ": record " + std::to_string(n) +
                          ", field " + db_.field_defs()[k].name + ": " + shown.reason());
    if (terminal_) controls_as_question_marks(value_, encoding_.is_utf8());
    append_csv_value(text_, value_.data(), value_.size(), separator_, quote_empty_);
  }
  text_ += line_end_;
  return {};
}

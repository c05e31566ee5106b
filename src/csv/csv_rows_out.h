// Records as CSV rows, for export and edit: the header row of the fields
// chosen, then a row a record, each field's bytes in the text's encoding.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_encoding.h"
#include "dbfile/database.h"

// The header row: the names of the fields written.
std::string header_row(const Database& db, const std::vector<int>& fields, char separator,
                       const char* line_end);

// The rows of records, gathered as text for the caller to write out a
// block at a time.
class RowsOut {
 public:
  // Rows of the fields given, separated as the options say, each ended by
  // line_end; on a terminal stored control characters are shown as '?'.
  RowsOut(const Database& db, const CsvEncoding& encoding, const std::vector<int>& fields,
          const CsvOptions& options, const char* line_end, bool terminal);

  // Record number n (from 1) as a row. A value that cannot be text of the
  // encoding fails, naming the record and the field.
  Status add(const char* record, long n);
  // The text gathered, and whether it is a block's worth.
  std::string& text() { return text_; }
  bool full() const { return text_.size() >= static_cast<size_t>(BLOCK); }

 private:
  const Database& db_;
  const CsvEncoding& encoding_;
  const std::vector<int>& fields_;
  const char separator_;
  const char* const line_end_;
  const bool terminal_;
  // A row of one value that is blank is "": never an empty line, which
  // import would pass over.
  const bool quote_empty_;
  std::string text_, value_;
};

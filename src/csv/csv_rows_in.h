// CSV rows into records, for import and edit: the header matched to the
// fields, each row checked against them, the records written out as they
// come while no row has failed.
#pragma once

#include <string>

#include "csv/csv_common.h"
#include "csv/csv_imported.h"
#include "csv/csv_records.h"

class RowChecker {
 public:
  // Rows read as the options say, their records into out (none: only
  // checked), their errors into errors.
  RowChecker(const Database& db, const CsvEncoding& encoding, const CsvOptions& options,
             RowErrors& errors, File* out)
      : db_(db), encoding_(encoding), options_(options), errors_(errors), out_(out) {
    if (options.no_header) map_ = columns_in_field_order(db);
  }

  void row(const CsvRow& row);

  // After the last row: what went wrong with the writes, if anything did.
  Status finish() { return out_.flush(); }
  // Whether the text held a row at all: an empty one (a failed command
  // before a pipe, say) is never taken for "no records".
  bool any_row() const { return rows_ > 0; }
  // The rows that make a record.
  long records() const { return records_; }
  // Which field each column filled.
  const ColumnMap& columns() const { return map_; }

 private:
  const Database& db_;
  const CsvEncoding& encoding_;
  const CsvOptions& options_;
  RowErrors& errors_;
  BlockWriter out_;
  ColumnMap map_;
  bool header_done_ = false;
  long rows_ = 0, records_ = 0;
  std::string record_;
};

// The records and the columns that export and delete take: --where, as
// "FIELD OP CRITERIA" with the operators of the Print screen's selection
// and the same comparison, each given one taken; --fields, a list of field
// names, the columns in its order.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "csv/csv_commands.h"
#include "csv/csv_encoding.h"
#include "dbfile/database.h"
#include "select/selection.h"

class CsvSelection {
 public:
  // The selection the options ask for on the database: Invalid, saying so,
  // where a --where or --fields names no field of it or its criteria has a
  // character the code page lacks.
  static Result<CsvSelection> of(const Database& db, const CsvOptions& options);

  // Whether the record (length bytes) meets every --where.
  bool selected(const char* record, int length) const {
    for (const RecordSelection& s : where_)
      if (!s.selected(record, length)) return false;
    return true;
  }
  // The fields written, by number: all of them unless --fields chose.
  const std::vector<int>& fields() const { return fields_; }

 private:
  std::vector<RecordSelection> where_;
  std::vector<int> fields_;
};

// The three parts of a --where's text, as typed; Invalid, saying what is
// wrong, where it is not "FIELD OP CRITERIA" with one of the six operators.
struct WhereParts {
  std::string field, criteria;
  SelectOperator op = SelectOperator::EQ;
};
Result<WhereParts> where_parts(const std::string& text);

// What export and edit read a database with: the database of the typed
// name, the CSV text's encoding against its code page, and the selection
// the options ask for.
struct SelectedRecords {
  Database db;
  CsvEncoding encoding;
  CsvSelection selection;
};
Result<SelectedRecords> open_selected_records(const CsvOptions& options);

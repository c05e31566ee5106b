#include "csv/csv_select.h"

#include <langinfo.h>

#include "csv/csv_common.h"
#include "csv/csv_encoding.h"
#include "csv/csv_records.h"
#include "text/capitals.h"
#include "text/shown.h"

Result<WhereParts> where_parts(const std::string& text) {
  auto wrong = [&](const std::string& why) {
    return Status::invalid("--where '" + escaped(text) + "': " + why +
                           " (FIELD OP CRITERIA, OP one of LT MT EQ NE LE ME)");
  };
  const size_t field_start = text.find_first_not_of(' ');
  if (field_start == std::string::npos) return wrong("no field");
  const size_t field_end = std::min(text.find(' ', field_start), text.size());
  const size_t op_start = text.find_first_not_of(' ', field_end);
  if (op_start == std::string::npos) return wrong("no operator");
  const size_t op_end = std::min(text.find(' ', op_start), text.size());
  WhereParts parts;
  parts.field = text.substr(field_start, field_end - field_start);
  const std::string op = capitals(text.substr(op_start, op_end - op_start));
  std::optional<SelectOperator> named = select_operator_named(op);
  if (!named) return wrong("'" + escaped(op) + "' is no operator");
  parts.op = *named;
  // The criteria is all after the one space that ends the operator, as it
  // is typed on the Print screen after "Enter Criteria: ".
  if (op_end < text.size()) parts.criteria = text.substr(op_end + 1);
  return parts;
}

namespace {

// The character set of the command line: the locale's, UTF-8 in the C
// locale, where a typed letter can only have come in as UTF-8.
std::string command_line_charset() {
  const std::string set = nl_langinfo(CODESET);
  return set == "ANSI_X3.4-1968" ? "UTF-8" : set;
}

Result<RecordSelection> record_selection(const Database& db, const std::string& text,
                                         const CsvEncoding& typed) {
  Result<WhereParts> parts = where_parts(text);
  if (!parts.is_ok()) return parts.status();
  // A field of that very name, as --fields names one; only where none has
  // it, the Print screen's rule: the first whose name begins the text.
  const int k = field_typed(db, parts->field);
  if (k < 0)
    return Status::invalid("--where: no field " + escaped(parts->field) + " in " +
                           db.file(DatabaseFile::Definitions));
  RecordSelection selection{db.field_defs()[k].name, db.field_offset(k), parts->op, ""};
  if (Status bytes = typed.to_record(parts->criteria, &selection.select_criteria); !bytes.is_ok())
    return Status::invalid("--where '" + escaped(text) + "': " + bytes.reason());
  return selection;
}

// The fields of a list of names separated by commas, each matched as a
// column of an import's header is.
Result<std::vector<int>> chosen_fields(const Database& db, const std::string& list) {
  std::vector<int> fields;
  size_t at = 0;
  for (;;) {
    const size_t end = std::min(list.find(',', at), list.size());
    const int k = field_named_by(db, std::string_view(list).substr(at, end - at));
    if (k < 0)
      return Status::invalid("--fields: no field " + escaped(list.substr(at, end - at)) + " in " +
                             db.file(DatabaseFile::Definitions));
    fields.push_back(k);
    if (end == list.size()) return fields;
    at = end + 1;
  }
}

}  // namespace

Result<CsvSelection> CsvSelection::of(const Database& db, const CsvOptions& options) {
  CsvSelection selection;
  if (options.fields.empty()) {
    for (int k = 0; k < db.field_count(); k++) selection.fields_.push_back(k);
  } else {
    Result<std::vector<int>> fields = chosen_fields(db, options.fields);
    if (!fields.is_ok()) return fields.status();
    selection.fields_ = *fields;
  }
  if (options.where.empty()) return selection;
  Result<CsvEncoding> typed = CsvEncoding::named(command_line_charset(), db.code_page());
  if (!typed.is_ok()) return typed.status();
  for (const std::string& text : options.where) {
    Result<RecordSelection> one = record_selection(db, text, *typed);
    if (!one.is_ok()) return one.status();
    selection.where_.push_back(*one);
  }
  return selection;
}

Result<SelectedRecords> open_selected_records(const CsvOptions& options) {
  Result<Database> db = open_named_database(options.name);
  if (!db.is_ok()) return db.status();
  Result<CsvEncoding> encoding = csv_encoding(options, db->code_page());
  if (!encoding.is_ok()) return encoding.status();
  Result<CsvSelection> selection = CsvSelection::of(*db, options);
  if (!selection.is_ok()) return selection.status();
  return SelectedRecords{std::move(*db), std::move(*encoding), std::move(*selection)};
}

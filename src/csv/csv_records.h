// CSV rows against a database's fields: the rule that turns a header into a
// field name, which column fills which field, the checks a value must pass,
// and the fixed-width record it becomes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "csv/csv_encoding.h"
#include "dbfile/database.h"
#include "text/names.h"

// A header makes its field's name by the rule of names (text/names.h),
// for create and import alike: field_name_of(header, FIELD_NAME_LENGTH).

// The field a column so headed names, by that rule or by the one names
// were made by before (each run of blanks or other bytes outside printable
// ASCII one '_'): -1 for none.
int field_named_by(const Database& db, std::string_view header);
// The field a name typed on the command line names: the one of that very
// name (as field_named_by matches it), else, as the program's screens take
// a typed name, the first whose name begins it; -1 for none.
int field_typed(const Database& db, std::string_view typed);

// A header as a message shows it: quoted, escaped, cut short past 40 bytes.
std::string shown_header(std::string_view header);

// Which field each CSV column fills (-1: none, the column skipped).
struct ColumnMap {
  std::vector<int> field_of_column;
};

// Columns in field order, one a field (no header row).
ColumnMap columns_in_field_order(const Database& db);

// Every value of a header row as a value would have to be: text of the
// encoding, of characters the code page has. Invalid where one is not, a
// line "column NAME: why" for each: no byte a value would refuse makes a
// field name.
Status header_is_text(const CsvEncoding& encoding, const std::vector<std::string>& header);

// Columns named by a header row, each matched to the field whose name it
// makes. A column that names no field is an error unless extra columns are
// ignored; so is a field named twice. Invalid where there is any, a line
// "column NAME: why" for each.
Status columns_from_header(const Database& db, const std::vector<std::string>& header,
                           bool ignore_extra, ColumnMap* map);

// The record a row of count values makes: each value in the database's code
// page, padded with spaces to its field's width, a field without a column
// blank, and so is the field of a column the row is short of (row_fits
// says whether it may be). A value that is not text of the encoding, holds
// a character the code page lacks or is longer than its field (in
// characters) is an error: Invalid, a line "field NAME: why" for each. Any
// byte is taken, control bytes among them: what export writes, import
// takes back.
Status row_to_record(const Database& db, const CsvEncoding& encoding, const ColumnMap& map,
                     const std::vector<std::string>& row, std::string* record);

// The bytes a record holds in field k, trailing pad spaces removed (leading
// ones kept).
std::string field_value(const Database& db, const char* record, int k);

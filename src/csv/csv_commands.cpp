#include "csv/csv_commands.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "csv/csv_records.h"
#include "csv/csv_text.h"
#include "dbfile/database.h"
#include "dbfile/definition_file.h"
#include "dbfile/file_io.h"
#include "dbfile/record_file.h"
#include "text/capitals.h"

namespace {

constexpr long BLOCK = 64L * 1024;
// Errors listed before the rest are only counted.
constexpr size_t MAX_ERRORS = 20;

int complain(const std::string& message) {
  std::fprintf(stderr, "quartole-csv: %s\n", message.c_str());
  return 1;
}

// The database's name as the program takes a typed one: false (said) when
// it is not one it would take.
bool database_name(const std::string& typed, std::string* name) {
  *name = capitals(typed);
  if (name->empty() || name->size() > DB_NAME_LENGTH || !legal_database_name(*name)) {
    complain("'" + typed + "' is not a database name (1 to 10 characters, no '/')");
    return false;
  }
  return true;
}

// The database of the typed name, with fields: false (said) when it cannot
// be had.
bool open_named_database(const std::string& typed, Database* db) {
  std::string name;
  if (!database_name(typed, &name)) return false;
  const std::string definitions = database_file(name, DatabaseFile::Definitions);
  std::string why;
  switch (load_database(name, db, &why)) {
    case DatabaseLoad::Ok:
      break;
    case DatabaseLoad::NotFound:
      return complain("cannot open " + definitions) == 0;
    case DatabaseLoad::Malformed:
      return complain(definitions + ": " + why) == 0;
    case DatabaseLoad::BadCodePage:
      return complain(why) == 0;
  }
  if (db->field_count() == 0) return complain(definitions + ": the database has no fields") == 0;
  return true;
}

// The record file under its lock; nullptr (said) when it cannot be had.
std::unique_ptr<File> open_records(const Database& db, OpenMode mode) {
  const std::string name = db.file(DatabaseFile::Records);
  std::unique_ptr<File> file;
  switch (open_locked(name, mode, &file)) {
    case LockedOpen::Ok:
      return file;
    case LockedOpen::Missing:
      complain("cannot open " + name);
      return nullptr;
    case LockedOpen::InUse:
      complain(name + " is in use by another program; try again when it is done");
      return nullptr;
  }
  return nullptr;
}

// The encoding of the CSV text against the database's code page: none
// (said) when it cannot be.
std::optional<CsvEncoding> csv_encoding(const CsvOptions& options, const CodePage& code_page) {
  std::string why;
  std::optional<CsvEncoding> encoding = CsvEncoding::named(options.encoding, code_page, &why);
  if (!encoding) complain("--encoding: " + why);
  return encoding;
}

// Removes a side file that is there: true, or false (said) when it stays.
bool remove_side_file(const std::string& name) {
  if (file_system().remove(name) == 0) return true;
  complain("cannot remove " + name);
  return false;
}

// Where CSV text comes from: a file, or standard input. -1 on error.
using Source = std::function<long(char* buffer, long size)>;

// Feeds the whole source to the reader: false (said) when it cannot be read
// or is not CSV.
bool read_csv(const Source& source, const std::string& label, CsvReader& reader) {
  std::vector<char> buffer(BLOCK);
  for (;;) {
    long n = source(buffer.data(), BLOCK);
    if (n < 0) return complain("cannot read " + label) == 0;
    if (n == 0) break;
    if (!reader.feed(buffer.data(), n)) return complain(label + ": " + reader.error()) == 0;
  }
  if (!reader.finish()) return complain(label + ": " + reader.error()) == 0;
  return true;
}

// The rows of a CSV checked against the fields, their records written to
// out as they come while no row has failed. Errors are said, the first
// MAX_ERRORS of them, as "label:line: why".
class RowChecker {
 public:
  // header_in_order: the header row names the fields in their order (as
  // create made them from it) and is passed over.
  RowChecker(const Database& db, const CsvEncoding& encoding, const CsvOptions& options,
             const std::string& label, File* out, bool header_in_order)
      : db_(db),
        encoding_(encoding),
        options_(options),
        label_(label),
        out_(out),
        header_in_order_(header_in_order) {
    if (options.no_header || header_in_order) map_ = columns_in_field_order(db);
  }

  void row(long line, const std::vector<std::string>& values) {
    std::vector<std::string> errors;
    if (!header_done_ && !options_.no_header) {
      header_done_ = true;
      if (!header_in_order_)
        columns_from_header(db_, values, options_.ignore_extra, &map_, &errors);
    } else if (row_to_record(db_, encoding_, map_, values, &record_, &errors) && errors_ == 0) {
      pending_ += record_;
      if (pending_.size() >= static_cast<size_t>(BLOCK)) write_pending();
    }
    for (const std::string& e : errors) add_error(line, e);
  }

  // After the last row: true when every row passed and all went to out.
  bool finish() {
    if (errors_ == 0) write_pending();
    if (errors_ > MAX_ERRORS)
      complain(std::to_string(errors_ - MAX_ERRORS) + " more errors in " + label_);
    return errors_ == 0 && !write_failed_;
  }

  bool rows_failed() const { return errors_ > 0; }

 private:
  void add_error(long line, const std::string& why) {
    if (++errors_ <= MAX_ERRORS) complain(label_ + ":" + std::to_string(line) + ": " + why);
  }
  void write_pending() {
    long size = static_cast<long>(pending_.size());
    if (out_ && size > 0 && out_->write(pending_.data(), size) != size) write_failed_ = true;
    pending_.clear();
  }

  const Database& db_;
  const CsvEncoding& encoding_;
  const CsvOptions& options_;
  const std::string& label_;
  File* out_;
  ColumnMap map_;
  bool header_in_order_;
  bool header_done_ = false, write_failed_ = false;
  std::string record_, pending_;
  size_t errors_ = 0;
};

// The CSV input of import and create: the file named, or standard input.
bool open_input(const CsvOptions& options, std::unique_ptr<File>* file, Source* source,
                std::string* label) {
  const bool from_standard_input = options.input.empty() || options.input == "-";
  *label = from_standard_input ? "stdin" : options.input;
  *file = from_standard_input ? file_system().standard_input()
                              : file_system().open(options.input, OpenMode::Read);
  if (!*file) return complain("cannot open " + *label) == 0;
  File* f = file->get();
  *source = [f](char* buffer, long size) { return f->read(buffer, size); };
  return true;
}

// The checked records of the input into a new file beside the database,
// synced: false (said, the new file removed) when any row failed.
bool records_beside(const Database& db, const CsvEncoding& encoding, const CsvOptions& options,
                    const std::string& temp, bool header_in_order = false) {
  std::unique_ptr<File> input;
  Source source;
  std::string label;
  if (!open_input(options, &input, &source, &label)) return false;
  std::unique_ptr<File> out = file_system().open(temp, OpenMode::Create);
  if (!out) return complain("cannot create " + temp + " beside the database") == 0;
  RowChecker checker(db, encoding, options, label, out.get(), header_in_order);
  CsvReader reader(
      [&](long line, const std::vector<std::string>& values) { checker.row(line, values); });
  bool read = read_csv(source, label, reader);
  bool checked = checker.finish();
  if (read && checked && out->sync() == 0 && out->close() == 0) return true;
  if (read && !checker.rows_failed()) complain("cannot write " + temp + " (is the disk full?)");
  out.reset();
  remove_side_file(temp);
  return false;
}

// Appends the file's records to the record file in one go: an incomplete
// last record there completed with spaces first, the file synced, and cut
// back to its old length when anything fails.
bool append_from(File& records, const std::string& temp, int length) {
  std::unique_ptr<File> in = file_system().open(temp, OpenMode::Read);
  long end = records.seek_end();
  if (!in || end < 0) return false;
  std::string block(end % length == 0 ? 0 : length - end % length, ' ');
  std::vector<char> buffer(BLOCK);
  bool ok = true;
  for (;;) {
    long n = in->read(buffer.data(), BLOCK);
    if (n < 0) ok = false;
    if (n <= 0) break;
    block.append(buffer.data(), n);
    ok = records.write(block.data(), static_cast<long>(block.size())) ==
         static_cast<long>(block.size());
    block.clear();
    if (!ok) break;
  }
  if (ok && records.sync() == 0) return true;
  records.truncate(end);
  records.sync();
  return false;
}

// The header row: the field names.
std::string header_row(const Database& db, const char* line_end) {
  std::string text;
  for (int k = 0; k < db.field_count(); k++) {
    if (k > 0) text += ',';
    const std::string& name = db.field_defs()[k].name;
    append_csv_value(text, name.data(), name.size());
  }
  return text + line_end;
}

// After the text there is already, a row a whole record in the encoding,
// read in blocks and handed to put as text a block at a time. Empty, or
// what went wrong: the file could not be read, or a value cannot be text.
// *stray: the bytes of an incomplete last record.
std::string export_rows(File& records, const Database& db, const CsvEncoding& encoding,
                        const char* line_end, std::string text,
                        const std::function<void(std::string&, bool last)>& put, long* stray) {
  const int length = db.record_length();
  std::vector<char> block(static_cast<size_t>(std::max(1L, BLOCK / length)) * length);
  const std::string name = db.file(DatabaseFile::Records);
  long got = 0, done = 0;
  std::string value, why;
  bool read_ok = records.seek(0) == 0;
  while (read_ok && (got = records.read(block.data(), static_cast<long>(block.size()))) > 0) {
    const long whole = got / length;
    for (long r = 0; r < whole; r++) {
      const char* record = &block[r * length];
      done++;
      for (int k = 0; k < db.field_count(); k++) {
        if (k > 0) text += ',';
        if (!encoding.to_text(field_value(db, record, k), &value, &why))
          return name + ": record " + std::to_string(done) + ", field " + db.field_defs()[k].name +
                 ": " + why;
        append_csv_value(text, value.data(), value.size());
      }
      text += line_end;
      put(text, false);
    }
    // Only the file's end can hold part of a record.
    *stray = got - whole * length;
    if (got < static_cast<long>(block.size())) break;
  }
  put(text, true);
  return read_ok && got >= 0 ? "" : "cannot read " + name;
}

}  // namespace

int export_csv(const CsvOptions& options) {
  Database db;
  if (!open_named_database(options.name, &db)) return 1;
  std::optional<CsvEncoding> encoding = csv_encoding(options, db.code_page());
  if (!encoding) return 1;
  std::unique_ptr<File> records = open_records(db, OpenMode::Read);
  if (!records) return 1;
  // Into a new file beside the one named, which takes its place at the end.
  std::unique_ptr<File> out;
  const std::string temp = options.output + ".part";
  if (!options.output.empty()) {
    out = file_system().open(temp, OpenMode::Create);
    if (!out) return complain("cannot create " + temp);
  }
  bool written = true;
  auto put = [&](std::string& text, bool last) {
    if (!last && text.size() < static_cast<size_t>(BLOCK)) return;
    long size = static_cast<long>(text.size());
    if (out)
      written = written && out->write(text.data(), size) == size;
    else
      written = written && std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    text.clear();
  };
  const char* line_end = options.lf ? "\n" : "\r\n";
  long stray = 0;
  const std::string failed =
      export_rows(*records, db, *encoding, line_end, header_row(db, line_end), put, &stray);
  if (!failed.empty()) {
    complain(failed);
    written = false;
  }
  if (!out) written = std::fflush(stdout) == 0 && written;
  if (out) {
    written = written && out->sync() == 0 && out->close() == 0;
    if (!written) {
      out.reset();
      remove_side_file(temp);
    } else {
      int placed = file_system().replace(temp, options.output);
      if (placed == -2)
        return complain(options.output + " is written, but its directory could not be synced");
      if (placed != 0) {
        remove_side_file(temp);
        written = false;
      }
    }
  }
  if (!failed.empty()) return 1;
  if (!written) return complain("cannot write the CSV" + (out ? " to " + options.output : ""));
  if (stray > 0)
    return complain(db.file(DatabaseFile::Records) + ": " + std::to_string(stray) +
                    " bytes of an incomplete last record not exported");
  return 0;
}

int import_csv(const CsvOptions& options) {
  Database db;
  if (!open_named_database(options.name, &db)) return 1;
  std::unique_ptr<File> records = open_records(db, OpenMode::ReadWrite);
  if (!records) return 1;
  std::optional<CsvEncoding> encoding = csv_encoding(options, db.code_page());
  if (!encoding) return 1;
  const std::string name = db.file(DatabaseFile::Records);
  const std::string temp = db.file(DatabaseFile::Imported);
  if (!records_beside(db, *encoding, options, temp)) return 1;
  if (options.replace) {
    // Whoever opens the new file once it has the name waits for the import.
    std::unique_ptr<File> fresh = file_system().open(temp, OpenMode::Read);
    if (fresh) fresh->lock(true);
    int placed = fresh ? file_system().replace(temp, name) : -1;
    if (placed == -2) return complain(name + " is written, but its directory could not be synced");
    if (placed == 0) return 0;
    remove_side_file(temp);
    return complain("cannot write " + name + "; it is as it was");
  }
  const bool done = append_from(*records, temp, db.record_length());
  const bool removed = remove_side_file(temp);
  if (!done) return complain("cannot write " + name + "; it is as it was");
  return removed ? 0 : 1;
}

namespace {

bool exists(const std::string& name) { return file_system().open(name, OpenMode::Read) != nullptr; }

// The fields a header row defines, as Create database would take their
// names (capitals, at most 15 characters, not beginning with a space, none
// read back alike), each as wide as the longest value in its column (1 to
// 60). False (said) when the header or a value does not allow it.
bool fields_from(const CsvOptions& options, const CsvEncoding& encoding,
                 std::vector<StoredField>* stored) {
  std::unique_ptr<File> input;
  Source source;
  std::string label;
  if (!open_input(options, &input, &source, &label)) return false;
  std::vector<std::string> names;
  std::vector<size_t> widths;
  std::vector<long> too_long_at;
  size_t errors = 0;
  auto error = [&](long line, const std::string& why) {
    if (++errors <= MAX_ERRORS) complain(label + ":" + std::to_string(line) + ": " + why);
  };
  bool header_seen = false;
  CsvReader reader([&](long line, const std::vector<std::string>& values) {
    if (!header_seen) {
      header_seen = true;
      if (values.size() > MAX_FIELDS)
        error(line, std::to_string(values.size()) + " columns, at most 10");
      for (const std::string& column : values) {
        std::string name = capitals(column.substr(0, FIELD_NAME_LENGTH));
        bool printable =
            std::all_of(name.begin(), name.end(), [](char c) { return c >= 32 && c <= 126; });
        if (name.empty() || name[0] == ' ' || !printable)
          error(line, "column '" + column +
                          "': not a field name (printable, not beginning with a space)");
        // As it will be read back: up to its first blank.
        std::string read_as = name.substr(0, name.find(' '));
        for (const std::string& other : names)
          if (other.substr(0, other.find(' ')) == read_as)
            error(line, "column '" + column + "': a second field " + read_as.append(""));
        names.push_back(name);
      }
      widths.assign(names.size(), 1);
      too_long_at.assign(names.size(), 0);
      return;
    }
    // Widths in characters of the code page; a value that is none is said
    // when the rows are checked.
    std::string bytes, why;
    for (size_t c = 0; c < values.size() && c < names.size(); c++) {
      if (!encoding.to_record(values[c], &bytes, &why)) continue;
      widths[c] = std::max(widths[c], bytes.size());
      if (bytes.size() > MAX_FIELD_WIDTH && too_long_at[c] == 0) too_long_at[c] = line;
    }
  });
  if (!read_csv(source, label, reader)) return false;
  if (names.empty()) return complain(label + ": no header row to name the fields") == 0;
  stored->clear();
  for (size_t c = 0; c < names.size() && c < MAX_FIELDS; c++) {
    if (too_long_at[c] > 0)
      error(too_long_at[c], "field " + names[c] + ": " + std::to_string(widths[c]) +
                                " characters, at most " + std::to_string(MAX_FIELD_WIDTH));
    stored->push_back(
        stored_field(names[c], std::to_string(std::min<size_t>(widths[c], MAX_FIELD_WIDTH))));
  }
  if (errors > MAX_ERRORS)
    complain(std::to_string(errors - MAX_ERRORS) + " more errors in " + label);
  return errors == 0;
}

}  // namespace

int create_from_csv(const CsvOptions& options) {
  std::string name;
  if (!database_name(options.name, &name)) return 1;
  const std::string definitions = database_file(name, DatabaseFile::Definitions);
  const std::string records = database_file(name, DatabaseFile::Records);
  for (const std::string& file : {definitions, records})
    if (exists(file)) return complain(file + " exists; create makes new databases only");
  // The code page asked for, or QUARTOLE_CODEPAGE's, is written beside; with
  // neither, the database is CP437 and has no NAME.CPG.
  std::string why;
  std::optional<CodePage> chosen = options.codepage.empty()
                                       ? code_page_chosen_by_environment(&why)
                                       : CodePage::named(options.codepage, &why);
  if (!chosen && !why.empty()) return complain(why);
  std::optional<CsvEncoding> encoding =
      csv_encoding(options, chosen ? *chosen : CodePage::standard());
  if (!encoding) return 1;
  std::vector<StoredField> stored;
  if (!fields_from(options, *encoding, &stored)) return 1;
  const std::string bytes = encode_definition_file(stored);
  std::vector<FieldDef> fields;
  if (decode_definition_file(bytes, &fields) != 0) return 1;
  const Database db(name, fields, encoding->code_page());
  const std::string records_temp = db.file(DatabaseFile::Imported);
  if (!records_beside(db, *encoding, options, records_temp, true)) return 1;
  // The definitions last: until they are there, there is no database.
  const std::string definitions_temp = definitions + ".part";
  std::unique_ptr<File> out = file_system().open(definitions_temp, OpenMode::Create);
  const bool created = out != nullptr;
  const bool written = created &&
                       out->write(bytes.data(), static_cast<long>(bytes.size())) ==
                           static_cast<long>(bytes.size()) &&
                       out->sync() == 0 && out->close() == 0;
  out.reset();
  // -1: neither file in place; -2: both, a directory sync short.
  int placed = written ? file_system().replace(records_temp, records) : -1;
  const bool records_moved = placed != -1;
  if (records_moved) {
    int defined = put_code_page_file(name, chosen ? &*chosen : nullptr) == 0
                      ? file_system().replace(definitions_temp, definitions)
                      : -1;
    if (defined == -1) {
      file_system().remove(records);
      file_system().remove(db.file(DatabaseFile::CodePage));
    }
    placed = defined == -1 ? -1 : std::min(placed, defined);
  }
  if (placed == -2)
    return complain(definitions + " and " + records +
                    " are written, but their directory could not be synced");
  if (placed == 0) return 0;
  if (created) remove_side_file(definitions_temp);
  if (!records_moved) remove_side_file(records_temp);
  return complain("cannot write " + definitions + " and " + records);
}

namespace {

// Where a database's code page comes from, for check to say.
std::string code_page_source(const Database& db) {
  std::string file = db.file(DatabaseFile::CodePage);
  if (file_system().open(file, OpenMode::Read)) return file;
  if (code_page_chosen_by_environment()) return "QUARTOLE_CODEPAGE, there being no " + file;
  return "the default, there being no " + file;
}

// The numbers of the records (the first 50) that hold bytes of a kind.
struct OddRecords {
  long count = 0;
  std::string numbers;
  void add(long n) {
    if (++count <= 50) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
  }
  // Says them, with what they hold: false when there were any.
  bool report(const std::string& file, const std::string& what) const {
    if (count == 0) return true;
    std::printf("%s: %ld record%s hold%s %s: %s%s\n", file.c_str(), count, count == 1 ? "" : "s",
                count == 1 ? "s" : "", what.c_str(), numbers.c_str(), count > 50 ? ", ..." : "");
    return false;
  }
};

// The records read in blocks, each judged byte by byte: control bytes, and
// bytes from 128 up that the code page does not define. False (said) when
// the file could not be read.
bool judge_records(File& records, const Database& db, long count, OddRecords* control,
                   OddRecords* undefined) {
  const int length = db.record_length();
  const long per_block = std::max(1L, BLOCK / length);
  std::vector<char> block(static_cast<size_t>(per_block) * length);
  for (long n = 0; n < count;) {
    const long whole = std::min(per_block, count - n);
    if (records.read(block.data(), whole * length) != whole * length)
      return complain("cannot read " + db.file(DatabaseFile::Records)) == 0;
    for (long r = 0; r < whole; r++) {
      bool has_control = false, has_undefined = false;
      for (int p = 0; p < length; p++) {
        const auto b = static_cast<unsigned char>(block[r * length + p]);
        has_control = has_control || b < 32 || b == 127;
        has_undefined = has_undefined || db.code_page().character(b) == CodePage::NO_CHARACTER;
      }
      if (has_control) control->add(n + r + 1);
      if (has_undefined) undefined->add(n + r + 1);
    }
    n += whole;
  }
  return true;
}

}  // namespace

int check_database(const CsvOptions& options) {
  std::string name;
  if (!database_name(options.name, &name)) return 1;
  const std::string definitions = database_file(name, DatabaseFile::Definitions);
  const std::string records_name = database_file(name, DatabaseFile::Records);
  Database db;
  std::string why;
  switch (load_database(name, &db, &why)) {
    case DatabaseLoad::Ok:
      break;
    case DatabaseLoad::NotFound:
      return complain("cannot open " + definitions);
    case DatabaseLoad::Malformed:
      return complain(definitions + " is malformed: " + why);
    case DatabaseLoad::BadCodePage:
      return complain(why);
  }
  std::printf("%s: %d fields\n", definitions.c_str(), db.field_count());
  for (const FieldDef& field : db.field_defs())
    std::printf("  %-15s %2d\n", field.name.c_str(), field.width);
  std::printf("code page %s, from %s\n", db.code_page().name().c_str(),
              code_page_source(db).c_str());
  std::unique_ptr<File> records = open_records(db, OpenMode::Read);
  if (!records) return 1;
  const int length = db.record_length();
  long size = records->seek_end();
  if (size < 0 || records->seek(0) != 0) return complain("cannot read " + records_name);
  bool well = true;
  if (length == 0) {
    std::printf("%s: %ld bytes, and no fields to make records of\n", records_name.c_str(), size);
    return size == 0 ? 0 : 1;
  }
  std::printf("%s: %ld records of %d bytes\n", records_name.c_str(), size / length, length);
  if (size % length != 0) {
    std::printf("%s: %ld bytes of an incomplete last record\n", records_name.c_str(),
                size % length);
    well = false;
  }
  OddRecords control, undefined;
  if (!judge_records(*records, db, size / length, &control, &undefined)) return 1;
  well = control.report(records_name, "control bytes") && well;
  well = undefined.report(records_name,
                          "bytes that code page " + db.code_page().name() + " does not define") &&
         well;
  return well ? 0 : 1;
}

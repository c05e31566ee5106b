// export: the records as CSV, to standard output or a file of any kind.
#include <functional>
#include <vector>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_records.h"
#include "text/shown.h"

namespace {

// Where an export's text goes: standard output; a device, a FIFO or a
// terminal, written as it is; or a plain file (or the one a link leads
// to), written beside and renamed into its place when whole, with its old
// mode, so that it is the old text or the new one whatever happens.
class ExportOutput {
 public:
  // False (said) when the output cannot be had: a directory, or a file of
  // the database's own.
  bool open(const std::string& output, const Database& db) {
    name_ = output;
    if (output.empty() || output == "-") {
      name_ = "standard output";
      file_ = file_system().standard_output();
      return file_ || complain_with_reason("cannot write to standard output") == 0;
    }
    const FileInfo info = file_system().info(output);
    if (info.kind == FileInfo::Kind::Directory)
      return complain("cannot write the CSV to " + escaped(output) + ": it is a directory") == 0;
    const std::string target = file_system().resolve(output);
    for (DatabaseFile own :
         {DatabaseFile::Records, DatabaseFile::Definitions, DatabaseFile::CodePage}) {
      const std::string file = db.file(own);
      if (info.same_file(file_system().info(file)) || target == file_system().resolve(file))
        return complain(escaped(output) + " is " + file + ", a file of the database itself") == 0;
    }
    if (info.kind == FileInfo::Kind::Other) {
      file_ = file_system().open(output, OpenMode::Output);
      return file_ || complain_with_reason("cannot open " + escaped(output)) == 0;
    }
    target_ = target;
    temp_ = target + ".part";
    file_ = file_system().create_side_file(temp_, SideFile::Removed);
    return file_ || complain_with_reason("cannot create " + escaped(temp_)) == 0;
  }

  bool write(const std::string& text) {
    const long size = static_cast<long>(text.size());
    written_ = written_ && file_->write(text.data(), size) == size;
    return written_;
  }

  // The output finished, or (done false: what went wrong is said) given up:
  // 0, or 1 (said).
  int finish(bool done) {
    bool failed =
        !written_ || (!temp_.empty() && done && (file_->sync() != 0 || file_->close() != 0));
    if (failed) complain_with_reason("cannot write the CSV to " + escaped(name_));
    if (temp_.empty()) return done && !failed ? 0 : 1;
    if (!done || failed) {
      file_.reset();
      remove_side_file(temp_);
      return 1;
    }
    switch (file_system().replace(temp_, target_)) {
      case 0:
        return 0;
      case -2:
        return complain(escaped(name_) + " is written, but its directory could not be synced");
      default:
        complain_with_reason("cannot put the CSV in the place of " + escaped(name_));
        remove_side_file(temp_);
        return 1;
    }
  }

 private:
  std::string name_, target_, temp_;
  std::unique_ptr<File> file_;
  bool written_ = true;
};

// The header row: the field names.
std::string header_row(const Database& db, char separator, const char* line_end) {
  std::string text;
  for (int k = 0; k < db.field_count(); k++) {
    if (k > 0) text += separator;
    const std::string& name = db.field_defs()[k].name;
    append_csv_value(text, name.data(), name.size(), separator);
  }
  return text + line_end;
}

// A row a whole record in the encoding, read in blocks and written a block
// at a time. Empty, or what went wrong: the file could not be read, or a
// value cannot be text. *stray: the bytes of an incomplete last record.
std::string export_rows(File& records, const Database& db, const CsvEncoding& encoding,
                        const CsvOptions& options, ExportOutput& out, long* stray) {
  const char* line_end = options.lf ? "\n" : "\r\n";
  const int length = db.record_length();
  // A record of one field that is blank is "": never an empty line, which
  // import would pass over.
  const bool quote_empty = db.field_count() == 1;
  std::vector<char> block(static_cast<size_t>(std::max(1L, BLOCK / length)) * length);
  const std::string name = db.file(DatabaseFile::Records);
  std::string text = header_row(db, options.separator, line_end), value, why;
  long got = 0, done = 0;
  bool read_ok = records.seek(0) == 0;
  while (read_ok && (got = records.read(block.data(), static_cast<long>(block.size()))) > 0) {
    const long whole = got / length;
    for (long r = 0; r < whole; r++) {
      const char* record = &block[r * length];
      done++;
      for (int k = 0; k < db.field_count(); k++) {
        if (k > 0) text += options.separator;
        if (!encoding.to_text(field_value(db, record, k), &value, &why))
          return name + ": record " + std::to_string(done) + ", field " + db.field_defs()[k].name +
                 ": " + why;
        append_csv_value(text, value.data(), value.size(), options.separator, quote_empty);
      }
      text += line_end;
      if (text.size() >= static_cast<size_t>(BLOCK)) {
        if (!out.write(text)) return "";
        text.clear();
      }
    }
    // Only the file's end can hold part of a record.
    *stray = got - whole * length;
    if (got < static_cast<long>(block.size())) break;
  }
  if (!read_ok || got < 0) return "cannot read " + name;
  out.write(text);
  return "";
}

}  // namespace

int export_csv(const CsvOptions& options) {
  Database db;
  if (!open_named_database(options.name, &db)) return 1;
  std::optional<CsvEncoding> encoding = csv_encoding(options, db.code_page());
  if (!encoding) return 1;
  std::unique_ptr<File> records = open_records(db, OpenMode::Read);
  if (!records) return 1;
  ExportOutput out;
  if (!out.open(options.output, db)) return 1;
  long stray = 0;
  const std::string failed = export_rows(*records, db, *encoding, options, out, &stray);
  if (!failed.empty()) complain(failed);
  if (out.finish(failed.empty()) != 0) return 1;
  if (stray > 0)
    return complain(db.file(DatabaseFile::Records) + ": " + counted(stray, "byte") +
                    " of an incomplete last record not exported");
  return 0;
}

// import and create: CSV rows into a database, every row checked before
// anything is written, the checked records gathered beside the database in
// NAME.IMP and only then put in, under a journal, so that the database is
// as it was or wholly as it will be whatever happens.
#include <algorithm>
#include <vector>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_records.h"
#include "dbfile/definition_file.h"
#include "dbfile/journal.h"
#include "text/shown.h"

namespace {

// The errors of one CSV text: the first MAX_ERRORS said as "label:line:
// why", the rest counted.
class Errors {
 public:
  explicit Errors(const std::string& label) : label_(label) {}
  void add(long line, const std::string& why) {
    if (++count_ <= MAX_ERRORS) complain(escaped(label_) + ":" + std::to_string(line) + ": " + why);
  }
  // Says how many more there were: true when there were none at all.
  bool finish() const {
    if (count_ > MAX_ERRORS)
      complain(std::to_string(count_ - MAX_ERRORS) + " more errors in " + escaped(label_));
    return count_ == 0;
  }
  long count() const { return count_; }

 private:
  const std::string& label_;
  long count_ = 0;
};

// Bytes written to a file a block at a time.
class BlockWriter {
 public:
  explicit BlockWriter(File* out) : out_(out) {}
  void add(const std::string& bytes) {
    pending_ += bytes;
    if (pending_.size() >= static_cast<size_t>(BLOCK)) flush();
  }
  // False when a write failed.
  bool flush() {
    const long size = static_cast<long>(pending_.size());
    if (out_ && size > 0 && out_->write(pending_.data(), size) != size) failed_ = true;
    pending_.clear();
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  File* out_;
  std::string pending_;
  bool failed_ = false;
};

// The rows of an import checked against the fields, their records written
// out as they come while no row has failed.
class RowChecker {
 public:
  RowChecker(const Database& db, const CsvEncoding& encoding, const CsvOptions& options,
             Errors& errors, File* out)
      : db_(db), encoding_(encoding), options_(options), errors_(errors), out_(out) {
    if (options.no_header) map_ = columns_in_field_order(db);
  }

  void row(const CsvRow& row) {
    std::vector<std::string> why;
    if (!header_done_ && !options_.no_header) {
      header_done_ = true;
      if (row.count > MAX_ROW_VALUES)
        why.push_back("more than " + std::to_string(MAX_ROW_VALUES) + " columns");
      else if (!columns_from_header(db_, row.values, options_.ignore_extra, &map_, &why))
        if (std::string hint = separator_hint(row.values, options_); !hint.empty())
          why.back() += " (" + hint + ")";
    } else if (row_to_record(db_, encoding_, map_, row.values, row.count, &record_, &why) &&
               errors_.count() == 0) {
      out_.add(record_);
    }
    for (const std::string& e : why) errors_.add(row.line, e);
  }

  // After the last row: true when every row passed and all went out.
  bool finish() { return errors_.finish() && out_.flush(); }
  bool write_failed() const { return out_.failed(); }

 private:
  const Database& db_;
  const CsvEncoding& encoding_;
  const CsvOptions& options_;
  Errors& errors_;
  BlockWriter out_;
  ColumnMap map_;
  bool header_done_ = false;
  std::string record_;
};

// The checked records of the input into NAME.IMP beside the database,
// synced, and kept open under its lock until the import is done, so that
// no opener takes it for a leftover: none (said, NAME.IMP removed) when
// any row failed.
std::unique_ptr<File> records_beside(const Database& db, const CsvEncoding& encoding,
                                     const CsvOptions& options) {
  CsvInput input;
  if (!input.open(options)) return nullptr;
  const std::string temp = db.file(DatabaseFile::Imported);
  std::unique_ptr<File> out = file_system().create_side_file(temp, SideFile::Removed);
  if (!out) {
    complain_with_reason("cannot create " + temp + " beside the database");
    return nullptr;
  }
  out->lock(true);
  Errors errors(input.label());
  RowChecker checker(db, encoding, options, errors, out.get());
  CsvReader reader([&](const CsvRow& row) { checker.row(row); }, options.separator);
  bool read = input.read(reader);
  bool checked = checker.finish();
  if (read && checked && out->sync() == 0) return out;
  if (read && errors.count() == 0) complain_with_reason("cannot write " + temp);
  out.reset();
  remove_side_file(temp);
  return nullptr;
}

// Appends the imported records to the record file in one go, an incomplete
// last record there completed with spaces first, under the append journal:
// killed at any moment, the next opener cuts the file back. 0, or 1 (said,
// the file as it was).
int append_imported(const Database& db, File& records, File& imported) {
  const std::string name = db.file(DatabaseFile::Records);
  const int length = db.record_length();
  if (begin_append(db, records) != 0)
    return complain_with_reason("cannot write the journal beside " + name);
  const long end = records.seek_end();
  if (end < 0 || imported.seek(0) != 0) {
    complain_with_reason("cannot read " + name);
    end_change(db, DatabaseFile::AppendJournal);
    return 1;
  }
  bool ok = true;
  std::string block(end % length == 0 ? 0 : length - end % length, ' ');
  std::vector<char> buffer(BLOCK);
  for (long n; ok && (n = imported.read(buffer.data(), BLOCK)) != 0;) {
    ok = n > 0;
    if (!ok) break;
    block.append(buffer.data(), n);
    ok = records.write(block.data(), static_cast<long>(block.size())) ==
         static_cast<long>(block.size());
    block.clear();
  }
  ok = ok && records.sync() == 0;
  if (!ok) complain_with_reason("cannot write " + name);
  if (ok && end_change(db, DatabaseFile::AppendJournal) == 0) return 0;
  if (ok) complain_with_reason("cannot remove the journal beside " + name);
  // Undone here, as the journal says it would be, or by the next opener
  // where even that fails.
  if (records.truncate(end) == 0 && records.sync() == 0)
    end_change(db, DatabaseFile::AppendJournal);
  return 1;
}

// The imported records in place of all records: NAME.IMP renamed over the
// record file where it is a plain file; copied over it in place, under the
// replace journal, where it is a link, so that the link stays. 0, or 1
// (said).
int replace_with_imported(const Database& db, File& records, File& imported) {
  const std::string name = db.file(DatabaseFile::Records);
  const std::string temp = db.file(DatabaseFile::Imported);
  if (file_system().replaceable(name)) {
    // NAME.IMP is still locked: whoever opens the new file once it has the
    // name waits for the import to end.
    int placed = file_system().replace(temp, name);
    if (placed == -2) return complain(name + " is written, but its directory could not be synced");
    if (placed == 0) return 0;
    complain_with_reason("cannot write " + name + "; it is as it was");
    remove_side_file(temp);
    return 1;
  }
  // From the journal on, the next opener needs NAME.IMP to finish the copy.
  keep_side_file(temp);
  const long size = imported.seek_end();
  if (size < 0 || begin_replace(db, size / db.record_length()) != 0) {
    complain_with_reason("cannot write the journal beside " + name);
    remove_side_file(temp);
    return 1;
  }
  if (copy_imported(imported, records) != 0)
    return complain_with_reason("cannot write " + name + "; the next opener finishes it");
  if (end_change(db, DatabaseFile::ReplaceJournal) != 0)
    return complain_with_reason("cannot remove the journal beside " + name);
  return remove_side_file(temp) ? 0 : 1;
}

}  // namespace

int import_csv(const CsvOptions& options) {
  Database db;
  if (!open_named_database(options.name, &db)) return 1;
  std::optional<CsvEncoding> encoding = csv_encoding(options, db.code_page());
  if (!encoding) return 1;
  std::unique_ptr<File> records = open_records(db, OpenMode::ReadWrite);
  if (!records) return 1;
  std::unique_ptr<File> imported = records_beside(db, *encoding, options);
  if (!imported) return 1;
  if (options.replace) return replace_with_imported(db, *records, *imported);
  const int appended = append_imported(db, *records, *imported);
  const bool removed = remove_side_file(db.file(DatabaseFile::Imported));
  return appended == 0 && removed ? 0 : 1;
}

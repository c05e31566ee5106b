// import: CSV rows into a database, every row checked before anything is
// written, the checked records gathered beside the database in a file of
// no name, and only then, under the record file's exclusive lock, put in:
// appended under a journal, or named NAME.IMP and put in place of the
// records, so that the database is as it was or wholly as it will be
// whatever happens.
#include <cstdio>
#include <vector>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_imported.h"
#include "csv/csv_records.h"
#include "csv/csv_rows_in.h"
#include "dbfile/definition_file.h"
#include "dbfile/journal.h"
#include "dbfile/kept_version.h"
#include "dbfile/record_file.h"
#include "text/shown.h"

namespace {

// A dry run: the whole input read and checked as an import checks it, every
// error said, and what the import would do said, nothing written (no
// NAME.IMP; the record file under the readers' lock, to count it).
Status dry_import(const Database& db, const CsvEncoding& encoding, const CsvOptions& options) {
  CsvInput input;
  if (Status opened = input.open(options); !opened.is_ok()) return opened;
  RowErrors errors(input.label());
  RowChecker checker(db, encoding, options, errors, nullptr);
  CsvReader reader([&](const CsvRow& row) { checker.row(row); }, dialect_of(options));
  if (Status failed = errors.status(input.read(reader, options.quiet)); !failed.is_ok())
    return failed;
  if (!checker.any_row())
    return data_failure(escaped(input.label()) +
                        (options.no_header ? ": no rows" : ": no header row"));
  Result<std::unique_ptr<File>> records = open_records(db, OpenMode::Read, options);
  if (!records.is_ok()) return records.status();
  const Result<long> there = count_records(**records, db.record_length());
  if (!there.is_ok())
    return in_context("cannot read " + db.file(DatabaseFile::Records), there.status());
  std::printf("%s: %s would %s the %ld there\n", db.file(DatabaseFile::Records).c_str(),
              counted(checker.records(), "record").c_str(),
              options.replace ? "replace" : "be added to", *there);
  return {};
}

// The checked records of the input into a file of no name beside the
// database (create_imported), read whole before the command waits for
// anything another program holds (record_lock.h, L7). Where any row
// failed, nothing is left of it.
Result<std::unique_ptr<File>> records_beside(const Database& db, const CsvEncoding& encoding,
                                             const CsvOptions& options) {
  CsvInput input;
  if (Status opened = input.open(options); !opened.is_ok()) return opened;
  Result<std::unique_ptr<File>> out = create_imported(db);
  if (!out.is_ok()) return out;
  RowErrors errors(input.label());
  RowChecker checker(db, encoding, options, errors, out->get());
  CsvReader reader([&](const CsvRow& row) { checker.row(row); }, dialect_of(options));
  Status failed = errors.status(input.read(reader, options.quiet));
  if (failed.is_ok() && !checker.any_row())
    failed = data_failure(escaped(input.label()) +
                          (options.no_header ? ": no rows" : ": no header row"));
  if (failed.is_ok()) failed = checker.finish();
  if (failed.is_ok()) return out;
  // The input's own failures say so already.
  if (failed.code() == Status::Code::WriteFailed)
    failed = in_context("cannot write beside the database", failed);
  return failed;
}

// Appends the imported records to the record file in one go, an incomplete
// last record there completed with spaces first, under the append journal:
// killed at any moment, the next opener cuts the file back. Where it fails,
// the file is as it was.
Status append_imported(const Database& db, File& records, File& imported) {
  const std::string name = db.file(DatabaseFile::Records);
  const int length = db.record_length();
  // What was kept before goes first: the append is the last change now.
  if (Status forgot = forget_kept(db.db_name(), records); !forgot.is_ok())
    return in_context("cannot write " + name + "; it is as it was", forgot);
  if (Status begun = begin_append(db, records); !begun.is_ok())
    return in_context("cannot write the journal beside " + name, begun);
  Result<long> end = records.seek_end();
  Status failed = end.is_ok() ? imported.seek(0) : end.status();
  if (!failed.is_ok()) {
    // Nothing was appended; a journal left is settled by the next opener.
    end_change(db, DatabaseFile::AppendJournal).ignore();
    return in_context("cannot read " + name, failed);
  }
  std::string block(*end % length == 0 ? 0 : length - *end % length, ' ');
  std::vector<char> buffer(BLOCK);
  for (;;) {
    Result<long> n = imported.read(buffer.data(), BLOCK);
    if (!n.is_ok()) failed = n.status();
    if (!n.is_ok() || *n == 0) break;
    block.append(buffer.data(), *n);
    failed = records.write(block.data(), static_cast<long>(block.size()));
    if (!failed.is_ok()) break;
    block.clear();
  }
  if (failed.is_ok()) failed = records.sync();
  // The length before kept for undo while the journal still guards the
  // append, so that a kill leaves both or neither.
  const long whole = *end / length * length;
  if (failed.is_ok()) {
    std::string stray(*end - whole, '\0');
    failed = read_all_at(records, whole, stray.data(), static_cast<long>(stray.size()));
    if (failed.is_ok()) failed = keep_append(db.db_name(), records, whole, stray);
  }
  if (failed.is_ok()) {
    Status ended = end_change(db, DatabaseFile::AppendJournal);
    if (ended.is_ok()) return ended;
    failed = in_context("cannot remove the journal beside " + name, ended);
  } else {
    failed = in_context("cannot write " + name, failed);
  }
  // Undone here, as the journal says it would be, or by the next opener
  // where even that fails; what was kept for it goes with it.
  if (records.truncate(*end).is_ok() && records.sync().is_ok() &&
      forget_kept(db.db_name(), records).is_ok())
    end_change(db, DatabaseFile::AppendJournal).ignore();  // as above
  return failed;
}

Status import_records(const CsvOptions& options) {
  Result<Database> db = open_named_database(options.name);
  if (!db.is_ok()) return db.status();
  Result<CsvEncoding> encoding = csv_encoding(options, db->code_page());
  if (!encoding.is_ok()) return encoding.status();
  if (options.dry_run) return dry_import(*db, *encoding, options);
  // The input is read and checked whole before the records are taken, as
  // sponge does, so that an export feeding it through a pipe is done with
  // them first, and no other writer waits on this one while it reads.
  Result<std::unique_ptr<File>> imported = records_beside(*db, *encoding, options);
  if (!imported.is_ok()) return imported.status();
  Result<std::unique_ptr<File>> records = open_records(*db, OpenMode::ReadWrite, options);
  if (!records.is_ok()) return records.status();
  if (options.replace)
    return replace_with_imported(*db, **records, std::move(*imported), KeptChange::Replace);
  return append_imported(*db, **records, **imported);
}

}  // namespace

int import_csv(const CsvOptions& options) { return exit_status(import_records(options)); }

// export: the records as CSV, to standard output or a file of any kind.
#include <cerrno>
#include <functional>
#include <vector>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_progress.h"
#include "csv/csv_records.h"
#include "csv/csv_rows_out.h"
#include "csv/csv_select.h"
#include "csv/csv_sort.h"
#include "dbfile/side_files.h"
#include "sort/sort_engine.h"
#include "text/shown.h"

namespace {

// Where an export's text goes: standard output; a device, a FIFO or a
// terminal, written as it is; or a plain file (or the one a link leads
// to), written beside and renamed into its place when whole, with its old
// mode, so that it is the old text or the new one whatever happens.
class ExportOutput {
 public:
  // Refused where the output cannot be had: a directory, or a file of the
  // database's own.
  Status open(const std::string& output, const Database& db) {
    name_ = output;
    if (output.empty() || output == "-") {
      name_ = "standard output";
      Status taken = take(file_system().standard_output(), "cannot write to standard output");
      if (taken.is_ok()) {
        Result<FileInfo> what = file_->identity();
        terminal_ = what.is_ok() && what->terminal;
      }
      return taken;
    }
    const FileInfo info = file_system().info(output);
    if (info.kind == FileInfo::Kind::Directory)
      return data_failure("cannot write the CSV to " + escaped(output) + ": it is a directory");
    const std::string target = file_system().resolve(output);
    for (DatabaseFile own :
         {DatabaseFile::Records, DatabaseFile::Definitions, DatabaseFile::CodePage}) {
      const std::string file = db.file(own);
      if (info.same_file(file_system().info(file)) || target == file_system().resolve(file))
        return data_failure(escaped(output) + " is " + file + ", a file of the database itself");
    }
    if (info.kind == FileInfo::Kind::Other) {
      // A terminal named (-o /dev/tty) is a terminal as standard output is.
      Status taken =
          take(file_system().open(output, OpenMode::Output), "cannot open " + escaped(output));
      if (taken.is_ok()) {
        Result<FileInfo> what = file_->identity();
        terminal_ = what.is_ok() && what->terminal;
      }
      return taken;
    }
    target_ = target;
    temp_ = target + ".part";
    // One an export that is gone left goes first; one another export at
    // work on the same output holds is its own.
    return take(create_own(temp_), "cannot create " + escaped(temp_));
  }

  void write(const std::string& text) {
    if (written_.is_ok()) written_ = file_->write(text.data(), static_cast<long>(text.size()));
  }
  bool failed() const { return !written_.is_ok(); }
  // Whether the text goes to a terminal, on which no stored byte may act.
  bool terminal() const { return terminal_; }

  // The output finished, or (done false: the failure that stopped it)
  // given up.
  Status finish(const Status& done) {
    // The reader of a pipe gone (head, say): the export ends as any
    // program in a pipeline does, quietly, as by SIGPIPE.
    if (written_.error_number() == EPIPE && temp_.empty()) end_as_a_closed_pipe();
    Status wrote = written_;
    if (wrote.is_ok() && done.is_ok() && !temp_.empty()) wrote = file_->sync();
    if (!wrote.is_ok()) wrote = in_context("cannot write the CSV to " + escaped(name_), wrote);
    Status failed = combined(done, wrote);
    if (temp_.empty()) return failed;
    if (!failed.is_ok()) return combined(failed, remove_side_file(std::move(file_)));
    // Put in place while still held, so that no other export takes it for
    // a leftover in between.
    Status placed = file_system().replace(temp_, target_);
    if (placed.code() == Status::Code::NotDurable)
      return data_failure(escaped(name_) + " is written, but its directory could not be synced");
    if (!placed.is_ok())
      return combined(in_context("cannot put the CSV in the place of " + escaped(name_), placed),
                      remove_side_file(std::move(file_)));
    if (Status closed = file_->close(); !closed.is_ok())
      return in_context("cannot write the CSV to " + escaped(name_), closed);
    return placed;
  }

 private:
  // The file opened, or (none of it made here, so nothing to take away
  // later) the failure said.
  Status take(Result<std::unique_ptr<File>> file, const std::string& what) {
    if (!file.is_ok()) {
      temp_.clear();
      return in_context(what, file.status());
    }
    file_ = std::move(*file);
    return {};
  }

  std::string name_, target_, temp_;
  std::unique_ptr<File> file_;
  Status written_;
  bool terminal_ = false;
};

// The rows of the records the selection takes, written a block at a time.
class RowWriter {
 public:
  RowWriter(const Database& db, const CsvEncoding& encoding, const CsvSelection& selection,
            const CsvOptions& options, ExportOutput& out)
      : length_(db.record_length()),
        selection_(selection),
        out_(out),
        rows_(db, encoding, selection.fields(), options, options.lf ? "\n" : "\r\n",
              out.terminal()) {
    if (!options.no_header)
      rows_.text() =
          header_row(db, selection.fields(), options.separator, options.lf ? "\n" : "\r\n");
  }

  // Record number n (from 1), as a row where the selection takes it. A
  // value that cannot be text (one of the output is the output's).
  Status add(const char* record, long n) {
    if (!selection_.selected(record, length_)) return {};
    if (Status added = rows_.add(record, n); !added.is_ok()) return added;
    if (rows_.full()) flush();
    return {};
  }
  // What is gathered, out; whether the output failed is the output's.
  void flush() {
    out_.write(rows_.text());
    rows_.text().clear();
  }

 private:
  const int length_;
  const CsvSelection& selection_;
  ExportOutput& out_;
  RowsOut rows_;
};

// The whole records in file order, read in blocks. A failure where the
// file could not be read, or a value cannot be text. *stray: the bytes of
// an incomplete last record.
Status export_in_file_order(File& records, const Database& db, const CsvOptions& options,
                            ExportOutput& out, RowWriter& rows, long* stray) {
  const int length = db.record_length();
  std::vector<char> block(static_cast<size_t>(std::max(1L, BLOCK / length)) * length);
  const std::string name = db.file(DatabaseFile::Records);
  long done = 0;
  // Said only where the text goes into a file: on standard output it would
  // meet the rows on the terminal, or a pipe's next command's own line.
  CsvProgress progress(options.quiet || options.output.empty() || options.output == "-");
  Result<long> size = records.seek_end();
  const long count = size.is_ok() ? *size / length : 0;
  if (Status at = records.seek(0); !at.is_ok()) return in_context("cannot read " + name, at);
  for (;;) {
    Result<long> got = records.read(block.data(), static_cast<long>(block.size()));
    if (!got.is_ok()) return in_context("cannot read " + name, got.status());
    if (*got == 0) break;
    const long whole = *got / length;
    for (long r = 0; r < whole; r++) {
      if (Status added = rows.add(&block[r * length], ++done); !added.is_ok()) return added;
      if (out.failed()) return {};
    }
    progress.tick([&] { return CsvProgress::of_records(done, count); });
    // Only the file's end can hold part of a record.
    *stray = *got - whole * length;
    if (*got < static_cast<long>(block.size())) break;
  }
  rows.flush();
  return {};
}

// The whole records in the order the sort command would put them in (the
// plan alone: the database is not changed), each read from its place.
Status export_in_order(File& records, const Database& db, const CsvOptions& options,
                       ExportOutput& out, RowWriter& rows, long* stray) {
  const int length = db.record_length();
  const std::string name = db.file(DatabaseFile::Records);
  Result<SortKeys> keys = sort_keys_of(db, options.keys, "--sort");
  if (!keys.is_ok()) return keys.status();
  Result<long> size = records.seek_end();
  if (!size.is_ok()) return in_context("cannot read " + name, size.status());
  const long count = *size / length;
  *stray = *size - count * length;
  // The engine and its mapping gone before the records are read again
  // through a mapping of their own.
  Result<SortArray<uint32_t>> who = Status::no_memory("");
  std::string wanted;
  {
    SortEngine engine({records, length, count, *keys, "", "", ""}, {.memory = options.sort_memory});
    who = engine.plan();
    wanted = engine.memory_wanted();
  }
  if (!who.is_ok() && who.status().code() == Status::Code::NoMemory)
    return data_failure("not enough memory to sort " + name + ": " + wanted);
  if (!who.is_ok()) return in_context("cannot read " + name, who.status());
  // Read through a mapping where one can be had: a record a place.
  RecordAccess access(records, length, count, true);
  std::vector<char> record(static_cast<size_t>(length));
  for (long k = 0; k < count; k++) {
    const long n = static_cast<long>((*who)[k]);
    if (Status read = access.read(n, 1, record.data()); !read.is_ok())
      return in_context("cannot read " + name, read);
    if (Status added = rows.add(record.data(), n + 1); !added.is_ok()) return added;
    if (out.failed()) return {};
  }
  rows.flush();
  return {};
}

Status export_records(const CsvOptions& options) {
  Result<SelectedRecords> opened = open_selected_records(options);
  if (!opened.is_ok()) return opened.status();
  const Database& db = opened->db;
  const CsvEncoding& encoding = opened->encoding;
  const CsvSelection& selection = opened->selection;
  Result<std::unique_ptr<File>> records = open_records(db, OpenMode::Read, options);
  if (!records.is_ok()) return records.status();
  ExportOutput out;
  if (Status opened = out.open(options.output, db); !opened.is_ok()) return opened;
  long stray = 0;
  RowWriter rows(db, encoding, selection, options, out);
  const Status exported = options.keys.empty()
                              ? export_in_file_order(**records, db, options, out, rows, &stray)
                              : export_in_order(**records, db, options, out, rows, &stray);
  if (Status finished = out.finish(exported); !finished.is_ok()) return finished;
  if (stray > 0)
    return data_failure(db.file(DatabaseFile::Records) + ": " + counted(stray, "byte") +
                        " of an incomplete last record not exported");
  return {};
}

}  // namespace

int export_csv(const CsvOptions& options) { return exit_status(export_records(options)); }

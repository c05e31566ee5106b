// edit: the records as CSV in a file for the person's own editor, as
// crontab -e and vipe hand one over, and the rows as edited put in place of
// the records read, under the writers' lock, only where the database is
// still as it was read: the same record file holding the same bytes, the
// same fields. Otherwise nothing is written and the edited file is kept
// and named. Records a --where leaves out stay in their places; an edit of
// --fields changes those fields of each record and nothing else.
//
// No lock is held while the person edits: the records are read under the
// readers' lock, and the writers' lock is taken only to check them and put
// the new ones in, as import --replace does (kept for undo).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_edit_plan.h"
#include "csv/csv_editor.h"
#include "csv/csv_imported.h"
#include "csv/csv_rows_in.h"
#include "csv/csv_rows_out.h"
#include "csv/csv_select.h"
#include "dbfile/journal_file.h"
#include "dbfile/kept_version.h"
#include "text/capitals.h"
#include "text/shown.h"

namespace {

// A file's bytes as they were: how many, and their checksum.
struct Fingerprint {
  long size = 0;
  uint64_t checksum = journal_checksum(nullptr, 0);
  void add(const char* bytes, long count) {
    size += count;
    checksum = journal_checksum(bytes, static_cast<size_t>(count), checksum);
  }
  bool operator==(const Fingerprint&) const = default;
};

// The database as the rows were read from it, checked again under the
// writers' lock before anything is put in its place.
struct AsRead {
  FileInfo file;                 // which record file it was
  long size = 0;                 // its bytes
  std::vector<uint64_t> record;  // each record's checksum, an incomplete last one's too
  DatabaseText text;             // the definitions and code page file
  std::vector<uint64_t> place;   // the checksums of the records written as rows
  Fingerprint rows;              // the text written
};

// Reads a file's records in order, a block at a time, an incomplete last
// one completed with spaces, as an append or a delete completes it.
class RecordReader {
 public:
  RecordReader(File& file, int length)
      : file_(file),
        length_(length),
        block_(static_cast<size_t>(std::max(1L, BLOCK / length)) * length) {}
  // The next record, or none at the end.
  Result<const char*> next() {
    if (at_ == have_) {
      if (ended_) return nullptr;
      Result<long> got = file_.read(block_.data(), static_cast<long>(block_.size()));
      if (!got.is_ok()) return got.status();
      ended_ = *got < static_cast<long>(block_.size());
      const long whole = (*got + length_ - 1) / length_ * length_;
      std::fill(block_.begin() + *got, block_.begin() + whole, ' ');
      at_ = 0;
      have_ = whole;
      if (have_ == 0) return nullptr;
    }
    const char* record = &block_[at_];
    at_ += length_;
    return record;
  }

 private:
  File& file_;
  const int length_;
  std::vector<char> block_;
  long at_ = 0, have_ = 0;
  bool ended_ = false;
};

// The edit's file, in a directory of its own under $TMPDIR (else /tmp)
// that nobody else can put anything into: DB.csv, the database's name.
class EditFile {
 public:
  Status make(const Database& db) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = tmp && *tmp ? tmp : "/tmp";
    Result<std::string> dir =
        file_system().make_private_directory(parent + "/quartole-edit-XXXXXX");
    if (!dir.is_ok()) return in_context("cannot make a directory for the edit", dir.status());
    dir_ = *dir;
    path_ = dir_ + "/" + db.db_name() + ".csv";
    return {};
  }
  const std::string& path() const { return path_; }
  // The file and its directory taken away: the edit is done with. A
  // directory that holds what the editor left beside (emacs's DB.csv~) is
  // left to it.
  Status remove() {
    if (Status removed = file_system().remove(path_); !removed.is_ok())
      return in_context("cannot remove " + escaped(path_), removed);
    Status removed = file_system().remove_directory(dir_);
    if (removed.is_ok() || removed.error_number() == ENOTEMPTY) return {};
    return in_context("cannot remove " + escaped(dir_), removed);
  }
  // What ends a refusal: where the rows are.
  std::string kept() const { return "; the edited rows are kept in " + escaped(path_); }

 private:
  std::string dir_, path_;
};

// The rows of the records the selection takes into the edit's file, the
// record file read whole under the readers' lock and noted as it was.
Status write_rows(const Database& db, const CsvEncoding& encoding, const CsvSelection& selection,
                  const CsvOptions& options, const EditFile& edit, AsRead* read) {
  const std::string name = db.file(DatabaseFile::Records);
  const int length = db.record_length();
  Result<std::unique_ptr<File>> out = file_system().open(edit.path(), OpenMode::Create);
  if (!out.is_ok()) return in_context("cannot write " + escaped(edit.path()), out.status());
  Result<std::unique_ptr<File>> records = open_records(db, OpenMode::Read, options);
  if (!records.is_ok()) return records.status();
  Result<FileInfo> file = (*records)->identity();
  if (!file.is_ok()) return in_context("cannot read " + name, file.status());
  read->file = *file;
  read->size = file->size;
  Result<DatabaseText> text = read_database_text(db.db_name());
  if (!text.is_ok()) return text.status();
  read->text = *text;
  RowsOut rows(db, encoding, selection.fields(), options, "\n", false);
  rows.text() = header_row(db, selection.fields(), options.separator, "\n");
  BlockWriter written(out->get());
  auto flush = [&] {
    read->rows.add(rows.text().data(), static_cast<long>(rows.text().size()));
    written.add(rows.text());
    rows.text().clear();
  };
  RecordReader reader(**records, length);
  for (;;) {
    Result<const char*> record = reader.next();
    if (!record.is_ok()) return in_context("cannot read " + name, record.status());
    if (!*record) break;
    read->record.push_back(journal_checksum(*record, static_cast<size_t>(length)));
    if (!selection.selected(*record, length)) continue;
    read->place.push_back(read->record.back());
    const long n = static_cast<long>(read->record.size());
    if (Status added = rows.add(*record, n); !added.is_ok()) return added;
    if (rows.full()) flush();
  }
  flush();
  Status done = written.flush();
  if (done.is_ok()) done = (*out)->close();
  return done.is_ok() ? done : in_context("cannot write " + escaped(edit.path()), done);
}

// The edited rows, checked as import checks them, as records into a file
// of no name beside the edit's: Invalid, every error said, where any row
// is wrong.
Result<std::unique_ptr<File>> read_rows(const Database& db, const CsvEncoding& encoding,
                                        const CsvOptions& options, const EditFile& edit,
                                        std::vector<bool>* covered,
                                        std::vector<uint64_t>* checksums) {
  CsvOptions text = options;
  text.input = edit.path();
  CsvInput input;
  if (Status opened = input.open(text); !opened.is_ok()) return opened;
  Result<std::unique_ptr<File>> rows = file_system().create_nameless(edit.path());
  if (!rows.is_ok())
    return in_context("cannot write beside " + escaped(edit.path()), rows.status());
  RowErrors errors(input.label());
  RowChecker checker(db, encoding, text, errors, rows->get());
  CsvReader reader([&](const CsvRow& row) { checker.row(row); }, dialect_of(text));
  Status failed = errors.status(input.read(reader, true));
  if (failed.is_ok() && !checker.any_row())
    failed = data_failure(escaped(input.label()) + ": no header row");
  if (failed.is_ok()) failed = checker.finish();
  if (failed.code() == Status::Code::WriteFailed)
    failed = in_context("cannot write beside " + escaped(edit.path()), failed);
  if (!failed.is_ok()) return failed;
  covered->assign(db.field_defs().size(), false);
  for (int field : checker.columns().field_of_column)
    if (field >= 0) (*covered)[field] = true;
  Status read = (*rows)->seek(0);
  RecordReader records(**rows, db.record_length());
  while (read.is_ok()) {
    Result<const char*> record = records.next();
    if (!record.is_ok()) read = record.status();
    if (!record.is_ok() || !*record) break;
    checksums->push_back(journal_checksum(*record, static_cast<size_t>(db.record_length())));
  }
  if (read.is_ok()) read = (*rows)->seek(0);
  if (!read.is_ok()) return in_context("cannot read beside " + escaped(edit.path()), read);
  return rows;
}

// What another program changed since the rows were read, as the refusal
// says it: empty where nothing did.
std::string what_changed(const Database& db, const AsRead& read, File& records) {
  const std::string name = db.file(DatabaseFile::Records);
  Result<FileInfo> now = records.identity();
  if (!now.is_ok()) return "it could not be read again: " + now.status().reason();
  if (!now->same_file(read.file)) return "another program put a new record file in its place";
  Result<DatabaseText> text = read_database_text(db.db_name());
  if (!text.is_ok() || *text != read.text) return "the fields or the code page changed";
  const int length = db.record_length();
  const long then = static_cast<long>(read.record.size());
  if (now->size != read.size) {
    const long records_now = (now->size + length - 1) / length;
    return counted(then, "record") + " then, " + std::to_string(records_now) + " now";
  }
  if (Status at = records.seek(0); !at.is_ok()) return "it could not be read again";
  RecordReader reader(records, length);
  long changed = 0, first = 0;
  for (long n = 0; n < then; n++) {
    Result<const char*> record = reader.next();
    if (!record.is_ok() || !*record) return "it could not be read again";
    if (journal_checksum(*record, static_cast<size_t>(length)) == read.record[n]) continue;
    if (changed++ == 0) first = n + 1;
  }
  if (changed == 0) return "";
  if (changed == 1) return "record " + std::to_string(first) + " was changed";
  return counted(changed, "record") + " were changed, the first record " + std::to_string(first);
}

struct Tally {
  long changed = 0, added = 0, removed = 0;
  bool any() const { return changed + added + removed > 0; }
};

// The new records, the record file read again in order (checked to be as
// it was): a record the selection left out as it is; one it took given
// the row the plan places there (whole, or its covered fields alone), or
// gone; rows added where the plan puts them.
Status merge_rows(const Database& db, const CsvSelection& selection, File& records, File& rows,
                  const RowPlan& plan, const std::vector<bool>& covered, bool whole,
                  BlockWriter& out, Tally* tally) {
  const std::string name = db.file(DatabaseFile::Records);
  const int length = db.record_length();
  if (Status at = records.seek(0); !at.is_ok()) return in_context("cannot read " + name, at);
  RecordReader old_records(records, length), new_rows(rows, length);
  // The next rows, as they are, into the new file.
  auto add_rows = [&](long count) {
    for (; count > 0; count--) {
      Result<const char*> row = new_rows.next();
      if (!row.is_ok() || !*row) return Status::invalid("the edited rows could not be read again");
      out.add({*row, static_cast<size_t>(length)});
      tally->added++;
    }
    return Status();
  };
  std::string merged;
  size_t place = 0;
  for (;;) {
    Result<const char*> record = old_records.next();
    if (!record.is_ok()) return in_context("cannot read " + name, record.status());
    if (!*record) break;
    const std::string_view old(*record, static_cast<size_t>(length));
    if (!selection.selected(*record, length)) {
      out.add(old);
      continue;
    }
    if (place >= plan.taken.size()) return Status::invalid(name + " changed while it was read");
    if (place == 0)
      if (Status added = add_rows(plan.added_first); !added.is_ok()) return added;
    if (!plan.taken[place]) {
      tally->removed++;
    } else {
      Result<const char*> row = new_rows.next();
      if (!row.is_ok() || !*row) return Status::invalid("the edited rows could not be read again");
      merged.assign(*row, static_cast<size_t>(length));
      for (size_t k = 0; !whole && k < covered.size(); k++)
        if (!covered[k]) {
          const int at = db.field_offset(static_cast<int>(k));
          const int width = db.field_defs()[k].width;
          merged.replace(at, width, old.substr(at, width));
        }
      tally->changed += merged != old;
      out.add(merged);
    }
    if (Status added = add_rows(plan.added_after[place++]); !added.is_ok()) return added;
  }
  if (plan.taken.empty())
    if (Status added = add_rows(plan.added_first); !added.is_ok()) return added;
  Status written = out.flush();
  return written.is_ok() ? written
                         : in_context("cannot write " + db.file(DatabaseFile::Imported), written);
}

// The edited rows in place of the records read, under the writers' lock,
// where the database is as it was read: what was done, said.
Status put_rows(const Database& db, const CsvSelection& selection, const CsvOptions& options,
                const AsRead& read, File& rows, const RowPlan& plan,
                const std::vector<bool>& covered) {
  const std::string name = db.file(DatabaseFile::Records);
  Result<std::unique_ptr<File>> imported = create_imported(db);
  if (!imported.is_ok()) return imported.status();
  Result<std::unique_ptr<File>> records = open_records(db, OpenMode::ReadWrite, options);
  if (!records.is_ok()) return records.status();
  if (std::string changed = what_changed(db, read, **records); !changed.empty())
    return data_failure(name + " changed while it was edited (" + changed +
                        "); nothing was written");
  BlockWriter out(imported->get());
  Tally tally;
  if (Status merged = merge_rows(db, selection, **records, rows, plan, covered,
                                 options.fields.empty(), out, &tally);
      !merged.is_ok())
    return merged;
  if (tally.any()) {
    Status replaced = replace_with_imported(db, **records, std::move(*imported), KeptChange::Edit);
    if (!replaced.is_ok()) return replaced;
  }
  std::printf("%s: %s changed, %ld added, %ld removed\n", name.c_str(),
              counted(tally.changed, "record").c_str(), tally.added, tally.removed);
  return {};
}

// The edit's file as the editor left it: its bytes' fingerprint.
Result<Fingerprint> fingerprint_of(const std::string& path) {
  Result<std::unique_ptr<File>> file = file_system().open(path, OpenMode::Read);
  if (!file.is_ok()) return in_context("cannot read " + escaped(path), file.status());
  Fingerprint print;
  std::vector<char> block(BLOCK);
  for (;;) {
    Result<long> got = (*file)->read(block.data(), BLOCK);
    if (!got.is_ok()) return in_context("cannot read " + escaped(path), got.status());
    if (*got == 0) return print;
    print.add(block.data(), *got);
  }
}

// A failure to tidy up after the edit is done: said, but the edit stands.
void said_after(const Status& status) {
  if (!status.is_ok()) std::fprintf(stderr, "quartole-csv: %s\n", status.message().c_str());
}

Status edit_records(const CsvOptions& options, const Editor& editor) {
  Result<SelectedRecords> opened = open_selected_records(options);
  if (!opened.is_ok()) return opened.status();
  const Database& db = opened->db;
  const CsvEncoding& encoding = opened->encoding;
  const CsvSelection& selection = opened->selection;
  EditFile edit;
  if (Status made = edit.make(db); !made.is_ok()) return made;
  AsRead read;
  if (Status written = write_rows(db, encoding, selection, options, edit, &read); !written.is_ok())
    return combined(written, edit.remove());
  const Status edited = editor(edit.path());
  Result<Fingerprint> now = fingerprint_of(edit.path());
  if (!now.is_ok()) return now.status();
  const bool left_as_it_was = *now == read.rows;
  if (!edited.is_ok() || left_as_it_was) {
    if (left_as_it_was) said_after(edit.remove());
    if (!edited.is_ok())
      return data_failure(edited.reason() + "; nothing changed" +
                          (left_as_it_was ? "" : edit.kept()));
    std::printf("%s: the rows were left as they were; nothing changed\n", db.db_name().c_str());
    return {};
  }
  std::vector<bool> covered;
  std::vector<uint64_t> row_checksums;
  Result<std::unique_ptr<File>> rows =
      read_rows(db, encoding, options, edit, &covered, &row_checksums);
  if (!rows.is_ok())
    return Status::error(rows.status().code(),
                         rows.status().message() + "\nnothing changed" + edit.kept());
  // A row added or removed could not say which record's other fields it
  // goes with.
  const long row_count = static_cast<long>(row_checksums.size());
  const long places = static_cast<long>(read.place.size());
  if (!options.fields.empty() && row_count != places)
    return data_failure(escaped(edit.path()) + ": " + counted(row_count, "row") + " for " +
                        counted(places, "record") +
                        "; with --fields rows are changed, never added or removed; nothing "
                        "changed" +
                        edit.kept());
  // Rows of some fields alone are never matched to records by their
  // bytes: each takes its record's place.
  RowPlan plan;
  if (options.fields.empty()) {
    plan = plan_rows(read.place, row_checksums);
  } else {
    plan.taken.assign(read.place.size(), true);
    plan.added_after.assign(read.place.size(), 0);
  }
  if (Status put = put_rows(db, selection, options, read, **rows, plan, covered); !put.is_ok())
    return Status::error(put.code(), put.message() + edit.kept());
  said_after(edit.remove());
  return {};
}

}  // namespace

int edit_csv_with(const CsvOptions& options, const Editor& editor) {
  return exit_status(edit_records(options, editor));
}

int edit_csv(const CsvOptions& options) {
  const std::string command = chosen_editor();
  return edit_csv_with(options, [&](const std::string& file) { return run_editor(command, file); });
}

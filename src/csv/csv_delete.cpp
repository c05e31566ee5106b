// delete: the records a selection takes removed, the others kept in their
// order, written as import --replace writes: beside the database, then
// named NAME.IMP and put in place of the records in one step, so that the
// database holds all its old records or just the kept ones whatever
// happens.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_imported.h"
#include "csv/csv_progress.h"
#include "csv/csv_select.h"
#include "text/shown.h"

namespace {

struct Tally {
  long records = 0, deleted = 0;
};

// Every record read in blocks and judged by the selection; those it does not
// take go to *kept where there is one. An incomplete last record is
// completed with spaces first, as an append completes it.
Status judge_records(File& records, const Database& db, const CsvSelection& selection, bool quiet,
                     BlockWriter* kept, Tally* tally) {
  const int length = db.record_length();
  CsvProgress progress(quiet);
  Result<long> size = records.seek_end();
  const long count = size.is_ok() ? (*size + length - 1) / length : 0;
  const std::string name = db.file(DatabaseFile::Records);
  std::vector<char> block(static_cast<size_t>(std::max(1L, BLOCK / length)) * length);
  if (Status at = records.seek(0); !at.is_ok()) return in_context("cannot read " + name, at);
  for (;;) {
    Result<long> got = records.read(block.data(), static_cast<long>(block.size()));
    if (!got.is_ok()) return in_context("cannot read " + name, got.status());
    if (*got == 0) break;
    // Only the file's end can hold part of a record.
    const long whole = (*got + length - 1) / length;
    std::fill(block.begin() + *got, block.begin() + whole * length, ' ');
    for (long r = 0; r < whole; r++) {
      const char* record = &block[r * length];
      tally->records++;
      if (selection.selected(record, length))
        tally->deleted++;
      else if (kept)
        kept->add({record, static_cast<size_t>(length)});
    }
    progress.tick([&] { return CsvProgress::of_records(tally->records, count); });
    if (*got < static_cast<long>(block.size())) break;
  }
  Status written = kept ? kept->flush() : Status();
  return written.is_ok() ? written
                         : in_context("cannot write " + db.file(DatabaseFile::Imported), written);
}

Status delete_selected(const CsvOptions& options) {
  Result<Database> db = open_named_database(options.name);
  if (!db.is_ok()) return db.status();
  Result<CsvSelection> selection = CsvSelection::of(*db, options);
  if (!selection.is_ok()) return selection.status();
  const std::string name = db->file(DatabaseFile::Records);
  // A dry run writes nothing and takes the readers' lock alone.
  Result<std::unique_ptr<File>> imported =
      options.dry_run ? Result<std::unique_ptr<File>>(std::unique_ptr<File>())
                      : create_imported(*db);
  if (!imported.is_ok()) return imported.status();
  Result<std::unique_ptr<File>> records =
      open_records(*db, options.dry_run ? OpenMode::Read : OpenMode::ReadWrite, options);
  if (!records.is_ok()) return records.status();
  Tally tally;
  auto said = [&](const char* done) {
    std::printf("%s: %ld of %s %s\n", name.c_str(), tally.deleted,
                counted(tally.records, "record").c_str(), done);
    return Status();
  };
  BlockWriter kept(imported->get());
  if (Status judged = judge_records(**records, *db, *selection, options.quiet,
                                    options.dry_run ? nullptr : &kept, &tally);
      !judged.is_ok())
    return judged;
  if (options.dry_run) return said("would be deleted");
  // Nothing to delete: the records stay as they are, nothing written.
  if (tally.deleted == 0) return said("deleted");
  Status replaced = replace_with_imported(*db, **records, std::move(*imported), KeptChange::Delete);
  return replaced.is_ok() ? said("deleted") : replaced;
}

}  // namespace

int delete_records(const CsvOptions& options) { return exit_status(delete_selected(options)); }

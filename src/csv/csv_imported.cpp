#include "csv/csv_imported.h"

#include <cerrno>

#include "dbfile/journal.h"
#include "dbfile/open_files.h"
#include "dbfile/side_files.h"

Result<std::unique_ptr<File>> create_imported(const Database& db, const CsvOptions& options) {
  const std::string temp = db.file(DatabaseFile::Imported);
  auto try_once = [&]() -> Result<std::unique_ptr<File>> {
    for (bool settled = false;; settled = true) {
      Result<std::unique_ptr<File>> out = file_system().create_side_file(temp, SideFile::Removed);
      if (out.is_ok()) return out;
      if (out.status().error_number() != EEXIST)
        return in_context("cannot create " + temp + " beside the database", out.status());
      // The name is taken: by another import or delete at work, which is
      // waited for, or by one that is gone, whose file the writers'
      // settling takes away (record_lock.h, L6) unless a journal needs it.
      Result<bool> held = held_by_another(temp);
      if (!held.is_ok())
        return in_context("cannot create " + temp + " beside the database", held.status());
      if (*held) return Status::error(Status::Code::InUse, "held by another command", temp);
      if (settled) return data_failure(temp + ": left beside the database and cannot be removed");
      Result<std::unique_ptr<File>> records = open_records(db, OpenMode::ReadWrite, options);
      if (!records.is_ok()) return records.status();
    }
  };
  Result<std::unique_ptr<File>> made =
      retry_while_in_use(db.file(DatabaseFile::Records), lock_wait(options), try_once);
  if (made.status().code() == Status::Code::InUse)
    return in_use(db.file(DatabaseFile::Records), options);
  return made;
}

Status replace_with_imported(const Database& db, File& records, File& imported) {
  const std::string name = db.file(DatabaseFile::Records);
  const std::string temp = db.file(DatabaseFile::Imported);
  if (file_system().replaceable(name)) {
    // NAME.IMP is still locked: whoever opens the new file once it has the
    // name waits for the import to end.
    Status placed = file_system().replace(temp, name);
    if (placed.code() == Status::Code::NotDurable)
      return data_failure(name + " is written, but its directory could not be synced");
    if (placed.is_ok()) return placed;
    return combined(in_context("cannot write " + name + "; it is as it was", placed),
                    remove_side_file(temp));
  }
  // From the journal on, the next opener needs NAME.IMP to finish the copy.
  keep_side_file(temp);
  Result<long> size = imported.seek_end();
  Status begun = size.is_ok() ? begin_replace(db, *size / db.record_length()) : size.status();
  if (!begun.is_ok())
    return combined(in_context("cannot write the journal beside " + name, begun),
                    remove_side_file(temp));
  if (Status copied = copy_imported(imported, records); !copied.is_ok())
    return in_context("cannot write " + name + "; the next opener finishes it", copied);
  if (Status ended = end_change(db, DatabaseFile::ReplaceJournal); !ended.is_ok())
    return in_context("cannot remove the journal beside " + name, ended);
  return remove_side_file(temp);
}

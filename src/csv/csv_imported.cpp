#include "csv/csv_imported.h"

#include "dbfile/journal.h"
#include "dbfile/open_files.h"

Result<std::unique_ptr<File>> create_imported(const Database& db) {
  const std::string temp = db.file(DatabaseFile::Imported);
  // Another import of the database, reading its input before it takes the
  // records, holds its NAME.IMP locked.
  if (Result<std::unique_ptr<File>> held = file_system().open_beside(temp, OpenMode::Read);
      held.is_ok() && !(*held)->lock(true).is_ok())
    return Status::error(Status::Code::InUse, db.file(DatabaseFile::Records) +
                                                  " is in use by another program; try again "
                                                  "when it is done");
  Result<std::unique_ptr<File>> out = file_system().create_side_file(temp, SideFile::Removed);
  if (!out.is_ok()) return cannot("cannot create " + temp + " beside the database", out.status());
  return out;
}

Status replace_with_imported(const Database& db, File& records, File& imported) {
  const std::string name = db.file(DatabaseFile::Records);
  const std::string temp = db.file(DatabaseFile::Imported);
  if (file_system().replaceable(name)) {
    // NAME.IMP is still locked: whoever opens the new file once it has the
    // name waits for the import to end.
    Status placed = file_system().replace(temp, name);
    if (placed.code() == Status::Code::NotDurable)
      return refusal(name + " is written, but its directory could not be synced");
    if (placed.is_ok()) return placed;
    return both(cannot("cannot write " + name + "; it is as it was", placed),
                remove_side_file(temp));
  }
  // From the journal on, the next opener needs NAME.IMP to finish the copy.
  keep_side_file(temp);
  Result<long> size = imported.seek_end();
  Status begun = size.is_ok() ? begin_replace(db, *size / db.record_length()) : size.status();
  if (!begun.is_ok())
    return both(cannot("cannot write the journal beside " + name, begun), remove_side_file(temp));
  if (Status copied = copy_imported(imported, records); !copied.is_ok())
    return cannot("cannot write " + name + "; the next opener finishes it", copied);
  if (Status ended = end_change(db, DatabaseFile::ReplaceJournal); !ended.is_ok())
    return cannot("cannot remove the journal beside " + name, ended);
  return remove_side_file(temp);
}

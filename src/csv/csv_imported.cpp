#include "csv/csv_imported.h"

#include "dbfile/journal.h"
#include "dbfile/kept_version.h"
#include "dbfile/open_files.h"
#include "dbfile/side_files.h"

Result<std::unique_ptr<File>> create_imported(const Database& db) {
  const std::string temp = db.file(DatabaseFile::Imported);
  Result<std::unique_ptr<File>> made = file_system().create_nameless(temp);
  if (!made.is_ok()) return in_context("cannot create a file beside the database", made.status());
  return made;
}

Status replace_with_imported(const Database& db, File& records, std::unique_ptr<File> imported,
                             KeptChange change) {
  const std::string name = db.file(DatabaseFile::Records);
  const std::string temp = db.file(DatabaseFile::Imported);
  // The name is this command's now that it holds the record file's lock:
  // no other writer makes NAME.IMP without it.
  Result<std::unique_ptr<File>> named = give_name(std::move(imported));
  if (!named.is_ok())
    return Status::error(named.status().code(), "cannot write " + name + "; it is as it was: " +
                                                    named.status().with_file(temp).message());
  if (file_system().replaceable(name)) {
    // NAME.IMP is still locked: whoever opens the new file once it has the
    // name waits for the import to end. The records it replaces are kept
    // for undo, by the name they go to.
    Status placed = replace_keeping(db.db_name(), change, records, **named);
    if (placed.code() == Status::Code::NotDurable)
      return data_failure(name + " is written, but its directory could not be synced");
    if (placed.is_ok()) return placed;
    return combined(in_context("cannot write " + name + "; it is as it was", placed),
                    remove_side_file(std::move(*named)));
  }
  // A record file of other names is copied over, which keeps nothing.
  if (Status forgot = forget_kept(db.db_name(), records); !forgot.is_ok())
    return combined(in_context("cannot write " + name + "; it is as it was", forgot),
                    remove_side_file(std::move(*named)));
  // From the journal on, the next opener needs NAME.IMP to finish the copy:
  // its name is on disk before the journal is.
  keep_side_file(temp);
  if (Status synced = file_system().sync_directory(temp); !synced.is_ok())
    return combined(in_context("cannot write " + name + "; it is as it was", synced),
                    remove_side_file(std::move(*named)));
  Result<long> size = (*named)->seek_end();
  Status begun = size.is_ok() ? begin_replace(db, *size / db.record_length()) : size.status();
  if (!begun.is_ok())
    return combined(in_context("cannot write the journal beside " + name, begun),
                    remove_side_file(std::move(*named)));
  if (Status copied = copy_imported(**named, records); !copied.is_ok())
    return in_context("cannot write " + name + "; the next opener finishes it", copied);
  if (Status ended = end_change(db, DatabaseFile::ReplaceJournal); !ended.is_ok())
    return in_context("cannot remove the journal beside " + name, ended);
  return remove_side_file(std::move(*named));
}

// undo and forget: the version the last change kept (kept_version.h) put
// back, keeping what it replaces so that a second undo gives the change
// back; or taken away.
#include <cstdio>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "dbfile/kept_version.h"
#include "text/shown.h"

namespace {

// The database's record file under the lock the command needs, every
// journal settled first; the database as opened is not needed after, since
// undo may give it other definitions.
Result<std::unique_ptr<File>> records_of(const CsvOptions& options, OpenMode mode,
                                         std::string* name) {
  Result<Database> db = open_database_as_it_is(options.name);
  if (!db.is_ok()) return db.status();
  *name = db->db_name();
  return open_records(*db, mode, options);
}

Status undo(const CsvOptions& options) {
  std::string name;
  Result<std::unique_ptr<File>> records =
      records_of(options, options.dry_run ? OpenMode::Read : OpenMode::ReadWrite, &name);
  if (!records.is_ok()) return records.status();
  Result<std::optional<KeptVersion>> kept = read_kept(name);
  if (!kept.is_ok()) return data_failure(escaped(kept.status().message()));
  if (!*kept) return data_failure(name + ": nothing kept to undo");
  if (std::string why = why_not_undone(name, **kept, **records); !why.empty())
    return data_failure(name + ": cannot undo: " + escaped(why));
  if (options.dry_run) {
    std::printf("%s: %s would be put back %s\n", name.c_str(), kept_records_said(**kept).c_str(),
                kept_when_said(**kept).c_str());
    return {};
  }
  Result<KeptVersion> done = undo_kept(name, **records);
  if (!done.is_ok()) {
    if (done.status().code() == Status::Code::Invalid)
      return data_failure(name + ": cannot undo: " + escaped(done.status().message()));
    return in_context(name + ": cannot undo", done.status());
  }
  std::printf("%s: %s put back %s\n", name.c_str(), kept_records_said(*done).c_str(),
              kept_when_said(*done).c_str());
  return {};
}

Status forget(const CsvOptions& options) {
  std::string name;
  Result<std::unique_ptr<File>> records = records_of(options, OpenMode::ReadWrite, &name);
  if (!records.is_ok()) return records.status();
  Result<std::optional<KeptVersion>> kept = read_kept(name);
  // One that is not a version kept stays: forget removes only its own.
  if (!kept.is_ok()) return data_failure(escaped(kept.status().message()));
  if (!*kept) {
    std::printf("%s: nothing kept\n", name.c_str());
    return {};
  }
  if (Status forgot = forget_kept(name, **records); !forgot.is_ok())
    return in_context(name + ": cannot forget what is kept", forgot);
  std::printf("%s: forgot the %s kept %s\n", name.c_str(), kept_records_said(**kept).c_str(),
              kept_when_said(**kept).c_str());
  return {};
}

}  // namespace

int undo_change(const CsvOptions& options) { return exit_status(undo(options)); }
int forget_change(const CsvOptions& options) { return exit_status(forget(options)); }

#include "dbfile/record_lock.h"

#include <cassert>
#include <chrono>
#include <vector>

#include "dbfile/definition_file.h"
#include "dbfile/journal.h"

namespace {

// One try at the lock: L2's check included.
Result<std::unique_ptr<File>> lock_once(const std::string& name, OpenMode mode) {
  // A writer that renames a new file over the name between our open and our
  // lock leaves us holding the old one, which the name no longer leads to:
  // then the name is opened again. Each turn means another writer finished
  // in between, so a few turns are plenty.
  for (int turn = 0; turn < 100; turn++) {
    Result<std::unique_ptr<File>> opened = file_system().open(name, mode);
    if (!opened.is_ok()) return opened;
    // A reader comes in only where no writer waits (L9).
    if (mode == OpenMode::Read)
      if (Status passed = opened.value()->gate(Gate::Pass); !passed.is_ok())
        return Status::error(Status::Code::InUse, "in use by another program", name);
    // Only another holder is waited for: a file system without locks, say,
    // is said at once.
    Status locked = opened.value()->lock(mode != OpenMode::Read);
    if (locked.code() == Status::Code::InUse)
      return Status::error(Status::Code::InUse, "in use by another program", name);
    if (!locked.is_ok())
      return Status::error(locked.code(), "cannot be locked: " + locked.reason(), name);
    Result<FileInfo> held = opened.value()->identity();
    if (!held.is_ok()) return held.status();
    if (held->same_file(file_system().info(name))) return opened;
  }
  return Status::error(Status::Code::InUse, "renamed over again and again", name);
}

// L8: the definitions as they are on disk now are the ones the database
// was opened with. One gone or unreadable since is as much a refusal as
// one made anew: no record is written without definitions that fit it.
Status same_definitions(const Database& db) {
  const std::string name = db.file(DatabaseFile::Definitions);
  Result<std::unique_ptr<File>> file = file_system().open(name, OpenMode::Read);
  if (!file.is_ok())
    return Status::error(file.status().code(),
                         "cannot be read since it was opened: " + file.status().reason(), name);
  Result<std::vector<FieldDef>> fields = read_definition_file(**file);
  if (!fields.is_ok())
    return Status::invalid("cannot be read since it was opened: " + fields.status().reason(), name);
  if (*fields == db.field_defs()) return {};
  return Status::invalid("made anew by another program since it was opened; open it again", name);
}

}  // namespace

Result<std::unique_ptr<File>> retry_while_in_use(
    const std::string& name, const LockWait& wait,
    const std::function<Result<std::unique_ptr<File>>()>& try_once) {
  FileSystem& clock = file_system();
  const auto start = clock.now();
  bool said = false;
  for (;;) {
    Result<std::unique_ptr<File>> file = try_once();
    if (file.status().code() != Status::Code::InUse) return file;
    const double waited = std::chrono::duration<double>(clock.now() - start).count();
    if (waited >= wait.seconds) return file;
    if (wait.stop && wait.stop()) return Status::stopped().with_file(name);
    if (waited >= 1 && !said && wait.waiting) {
      wait.waiting(name);
      said = true;
    }
    clock.pause(std::chrono::milliseconds(10));
  }
}

namespace {

// A writer about to wait closes the record file's gate behind the readers
// there (L9): the handle that holds it closed, or none where another
// writer holds it already or it cannot be had.
std::unique_ptr<File> close_gate(const std::string& name) {
  Result<std::unique_ptr<File>> keeper = file_system().open(name, OpenMode::ReadWrite);
  if (!keeper.is_ok() || !(*keeper)->gate(Gate::Close).is_ok()) return nullptr;
  return std::move(*keeper);
}

}  // namespace

Result<std::unique_ptr<File>> open_locked(const std::string& name, OpenMode mode,
                                          const LockWait& wait) {
  std::unique_ptr<File> gate;  // a waiting writer's, let go with the wait
  return retry_while_in_use(name, wait, [&] {
    Result<std::unique_ptr<File>> file = lock_once(name, mode);
    if (file.status().code() == Status::Code::InUse && mode != OpenMode::Read && !gate &&
        wait.seconds > 0)
      gate = close_gate(name);
    return file;
  });
}

Result<std::unique_ptr<File>> open_to_read(const Database& db, const LockWait& wait) {
  const std::string name = db.file(DatabaseFile::Records);
  // Each turn a writer was killed in between, leaving a journal: a few
  // turns are plenty.
  for (int turn = 0; turn < 10; turn++) {
    Result<std::unique_ptr<File>> file = open_locked(name, OpenMode::Read, wait);
    if (!file.is_ok()) return file;
    if (!journal_beside(db.db_name())) {
      if (Status same = same_definitions(db); !same.is_ok()) return same;
      return file;
    }
    file->reset();
    Result<std::unique_ptr<File>> writer = open_locked(name, OpenMode::ReadWrite, wait);
    if (!writer.is_ok()) {
      if (writer.status().code() == Status::Code::InUse ||
          writer.status().code() == Status::Code::Stopped)
        return writer;
      return Status::error(
          writer.status().code(),
          "cannot be opened to settle what is beside it: " + writer.status().reason(), name);
    }
    if (Result<Settled> settled = settle_journals(db.db_name(), **writer, wait.stop);
        !settled.is_ok())
      return settled.status();
  }
  return Status::error(Status::Code::InUse, "left with a journal again and again", name);
}

Result<std::unique_ptr<File>> open_to_write(const Database& db, const LockWait& wait) {
  Result<std::unique_ptr<File>> file =
      open_locked(db.file(DatabaseFile::Records), OpenMode::ReadWrite, wait);
  if (!file.is_ok()) return file;
  if (Result<Settled> settled = settle_journals(db.db_name(), **file, wait.stop); !settled.is_ok())
    return settled.status();
  if (Status same = same_definitions(db); !same.is_ok()) return same;
  // L4: the writer's first byte comes after every hot journal is settled.
  assert(!journal_beside(db.db_name()));
  return file;
}

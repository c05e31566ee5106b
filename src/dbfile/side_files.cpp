#include "dbfile/side_files.h"

#include <cerrno>

#include "dbfile/journal.h"

namespace {

Status plain(const std::string& name, const FileInfo& there) {
  switch (there.kind) {
    case FileInfo::Kind::Missing:
      return {};
    case FileInfo::Kind::Link:
      return Status::invalid("a link, which is never followed", name);
    case FileInfo::Kind::Directory:
      return Status::invalid("a directory", name);
    case FileInfo::Kind::Other:
      return Status::invalid("not a plain file", name);
    case FileInfo::Kind::Regular:
      break;
  }
  if (there.links > 1) return Status::invalid("a hard link, which is never used", name);
  return {};
}

}  // namespace

Status plain_of_its_own(const std::string& name) { return plain(name, file_system().entry(name)); }

Result<std::unique_ptr<File>> hold_beside(const std::string& name) {
  const FileInfo there = file_system().entry(name);
  if (there.kind == FileInfo::Kind::Missing) return std::unique_ptr<File>();
  if (Status wrong = plain(name, there); !wrong.is_ok()) return wrong;
  Result<std::unique_ptr<File>> file = file_system().open_beside(name, OpenMode::Read);
  if (file.status().code() == Status::Code::NotFound) return std::unique_ptr<File>();
  if (!file.is_ok()) return file.status().with_file(name);
  Status locked = (*file)->lock(true);
  if (locked.code() == Status::Code::InUse)
    return Status::error(Status::Code::InUse, "held by another program", name);
  if (!locked.is_ok()) return locked.with_file(name);
  return file;
}

Status in_the_way(const std::string& name) {
  Result<std::unique_ptr<File>> file = hold_beside(name);
  return file.status();
}

Result<bool> held_by_another(const std::string& name) {
  Result<std::unique_ptr<File>> file = hold_beside(name);
  if (file.status().code() == Status::Code::InUse) return true;
  if (!file.is_ok()) return file.status();
  return false;
}

Status remove_leftover(const std::string& name) {
  Result<std::unique_ptr<File>> file = hold_beside(name);
  if (!file.is_ok()) return file.status();
  if (!*file) return {};
  Result<FileInfo> locked = (*file)->identity();
  if (!locked.is_ok()) return locked.status().with_file(name);
  // Its writer may have been done with it, and another made one new under
  // the name since it was opened: that one is not ours to take.
  if (!locked->same_file(file_system().entry(name)))
    return Status::error(Status::Code::InUse, "made anew by another program", name);
  // The name goes while the lock is still held.
  Status removed = file_system().remove(name);
  if (removed.code() == Status::Code::NotFound) return {};
  return removed.with_file(name);
}

Result<std::unique_ptr<File>> create_own(const std::string& name) {
  for (int turn = 0;; turn++) {
    Result<std::unique_ptr<File>> made = file_system().create_side_file(name, SideFile::Removed);
    const int error = made.status().error_number();
    if (made.is_ok() || (error != EEXIST && error != EISDIR)) return made;
    // A leftover goes; a file made again since, after it went, is another's.
    Status removed = remove_leftover(name);
    if (!removed.is_ok()) return removed;
    if (turn > 0) return made.status().with_file(name);
  }
}

Result<std::unique_ptr<File>> give_name(std::unique_ptr<File> nameless) {
  const std::string name = nameless->name();
  // Its bytes on disk before the name leads to them.
  if (Status synced = nameless->sync(); !synced.is_ok()) return synced.with_file(name);
  Status linked = nameless->link();
  if (linked.error_number() == EEXIST) {
    // A leftover goes, as create_own takes it away; anything else stays.
    if (Status removed = remove_leftover(name); !removed.is_ok()) return removed;
    linked = nameless->link();
  }
  if (linked.is_ok()) return nameless;
  if (linked.code() != Status::Code::Invalid) return linked.with_file(name);
  // This file system names no nameless file: a copy under the name.
  Result<std::unique_ptr<File>> named = create_own(name);
  if (!named.is_ok()) return named;
  if (Status copied = copy_imported(*nameless, **named); !copied.is_ok()) {
    // The copy's failure is what is said; the file goes as its writer's.
    remove_side_file(std::move(*named)).ignore();
    return copied.with_file(name);
  }
  return named;
}

Status remove_side_file(std::unique_ptr<File> file) {
  const std::string name = file->name();
  Result<FileInfo> held = file->identity();
  if (!held.is_ok()) return held.status().with_file(name);
  // Only where the name leads to it still: a nameless file, or one put in
  // place, has none of its own to take away.
  if (held->same_file(file_system().entry(name))) {
    Status removed = file_system().remove(name);
    // Gone for good: a power cut does not bring it back.
    if (removed.is_ok()) removed = file_system().sync_directory(name);
    if (!removed.is_ok() && removed.code() != Status::Code::NotFound)
      return removed.with_file(name);
  }
  // Closed once its name is gone; what it held is no one's now.
  file->close().ignore();
  return {};
}

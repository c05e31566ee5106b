#include "dbfile/side_files.h"

#include <memory>

#include "dbfile/file_io.h"

namespace {

// The file of that name, opened as it is named and locked by this handle:
// none (ok) where the name is free, InUse where another holds it.
Result<std::unique_ptr<File>> lock_named(const std::string& name) {
  const FileInfo named = file_system().entry(name);
  if (named.kind == FileInfo::Kind::Missing) return std::unique_ptr<File>();
  Result<std::unique_ptr<File>> file = file_system().open_beside(name, OpenMode::Read);
  if (file.status().code() == Status::Code::NotFound) return std::unique_ptr<File>();
  if (!file.is_ok()) return file.status().with_file(name);
  if (Status locked = (*file)->lock(true); !locked.is_ok())
    return Status::error(Status::Code::InUse, "held by another program", name);
  return file;
}

}  // namespace

Result<bool> held_by_another(const std::string& name) {
  // A writer makes plain files only: a link under the name is nobody's.
  if (file_system().entry(name).kind == FileInfo::Kind::Link) return false;
  Result<std::unique_ptr<File>> file = lock_named(name);
  if (file.status().code() == Status::Code::InUse) return true;
  if (!file.is_ok()) return file.status();
  return false;
}

Status remove_leftover(const std::string& name) {
  // A link planted under the name goes itself, never what it leads to.
  if (file_system().entry(name).kind == FileInfo::Kind::Link) {
    Status removed = file_system().remove(name);
    return removed.code() == Status::Code::NotFound ? Status() : removed.with_file(name);
  }
  Result<std::unique_ptr<File>> file = lock_named(name);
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

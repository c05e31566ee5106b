#include "dbfile/record_file.h"

#include "dbfile/database.h"

LockedOpen open_locked(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) {
  // A writer that renames a new file over the name between our open and our
  // lock leaves us holding the old one, which the name no longer leads to:
  // then the name is opened again. Each turn means another writer finished
  // in between, so a few turns are plenty.
  for (int turn = 0; turn < 100; turn++) {
    std::unique_ptr<File> opened = file_system().open(name, mode);
    if (!opened) return LockedOpen::Missing;
    if (opened->lock(mode != OpenMode::Read) != 0) return LockedOpen::InUse;
    const FileInfo locked = opened->identity();
    const FileInfo named = file_system().info(name);
    if (locked.kind == FileInfo::Kind::Missing) return LockedOpen::Missing;
    if (!locked.same_file(named)) continue;
    *file = std::move(opened);
    return LockedOpen::Ok;
  }
  return LockedOpen::InUse;
}

long count_records(File& file, int length) {
  long size = file.seek_end();
  return size < 0 ? -1 : record_count(size, length);
}

int append_record(File& file, const char* record, int length) {
  long end = file.seek_end();
  if (end < 0) return -1;
  std::string bytes(end % length == 0 ? 0 : length - end % length, ' ');
  bytes.append(record, length);
  const long size = static_cast<long>(bytes.size());
  if (file.write(bytes.data(), size) == size) return 0;
  // Never leave part of a record behind. Where even that fails the part
  // stays as stray bytes, which the next append completes into a record.
  return file.truncate(end) == 0 ? -1 : -2;
}

int read_record(File& file, long offset, char* record, int length) {
  if (file.seek(offset) != offset) return -1;
  return file.read(record, length) == length ? 0 : -1;
}

int write_record(File& file, long offset, const char* record, int length, const char* previous) {
  if (file.seek(offset) == offset && file.write(record, length) == length) return 0;
  if (previous && file.seek(offset) == offset) file.write(previous, length);
  return -1;
}

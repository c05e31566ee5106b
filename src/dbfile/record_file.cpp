#include "dbfile/record_file.h"

#include "dbfile/database.h"

LockedOpen open_locked(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) {
  std::unique_ptr<File> opened = file_system().open(name, mode);
  if (!opened) return LockedOpen::Missing;
  if (opened->lock(mode != OpenMode::Read) != 0) return LockedOpen::InUse;
  *file = std::move(opened);
  return LockedOpen::Ok;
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

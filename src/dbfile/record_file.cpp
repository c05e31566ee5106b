#include "dbfile/record_file.h"

#include "dbfile/database.h"

Result<long> count_records(File& file, int length) {
  Result<long> size = file.seek_end();
  if (!size.is_ok()) return size;
  return record_count(*size, length);
}

Status append_record(File& file, const char* record, int length) {
  Result<long> end = file.seek_end();
  if (!end.is_ok()) return end.status();
  std::string bytes(*end % length == 0 ? 0 : length - *end % length, ' ');
  bytes.append(record, length);
  Status written = file.write(bytes.data(), static_cast<long>(bytes.size()));
  if (written.is_ok()) written = file.sync();
  if (written.is_ok()) return written;
  // Never leave part of a record behind. Where even that fails the part
  // stays as stray bytes, which the next append completes into a record.
  file.truncate(*end).ignore();
  return written;
}

Status read_record(File& file, long offset, char* record, int length) {
  Result<long> got = read_at(file, offset, record, length);
  if (!got.is_ok()) return got.status();
  return *got == length ? Status() : Status::invalid("the record ends early");
}

// Record-file access the screens and tools share: opening under the lock,
// counting, and whole-record reads and writes.
#pragma once

#include <memory>
#include <string>

#include "base/status.h"
#include "dbfile/file_io.h"

// Opens the file and takes its advisory lock without waiting: shared for
// a reader (OpenMode::Read), exclusive for every writer, and then checks
// that the locked file is still the one the name leads to (another writer
// may have renamed a new one over it), opening it again where it is not.
// NotFound (or another failure of the open) when it cannot be opened, InUse
// when another program holds the lock. Every opener of a record file comes
// here.
Result<std::unique_ptr<File>> open_locked(const std::string& name, OpenMode mode);

// The whole records in the file.
Result<long> count_records(File& file, int length);

// Appends the record at the end of the file as it is now. An incomplete last
// record there is first completed with spaces, so no byte is lost and the
// record stands in line. A write that fails is cut back to what the file
// was; where even that fails, part of the record stays as stray bytes for
// the next append to complete.
Status append_record(File& file, const char* record, int length);

// Reads the record at offset whole.
Status read_record(File& file, long offset, char* record, int length);
// Writes a record at offset whole. A write that fails part way is undone
// with the bytes of previous (when given), so no record is left half
// written.
Status write_record(File& file, long offset, const char* record, int length, const char* previous);

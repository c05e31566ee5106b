// Record-file access the screens and tools share: counting, and
// whole-record reads and writes (the lock: record_lock.h).
#pragma once

#include "base/status.h"
#include "dbfile/file_io.h"

// The whole records in the file.
Result<long> count_records(File& file, int length);

// Appends the record at the end of the file as it is now, and syncs it, so
// that it is on disk before the screen goes on. An incomplete last record
// there is first completed with spaces, so no byte is lost and the record
// stands in line. A write or sync that fails is cut back to what the file
// was; where even that fails, part of the record stays as stray bytes for
// the next append to complete.
Status append_record(File& file, const char* record, int length);

// Reads the record at offset whole.
Status read_record(File& file, long offset, char* record, int length);

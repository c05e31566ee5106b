// Record-file access the screens and tools share: opening under the lock,
// counting, and whole-record reads and writes. Reports by results only.
#pragma once

#include <memory>
#include <string>

#include "dbfile/file_io.h"

enum class LockedOpen { Ok, Missing, InUse };

// Opens the file and takes its advisory lock without waiting: shared for
// a reader (OpenMode::Read), exclusive for every writer, and then checks
// that the locked file is still the one the name leads to (another writer
// may have renamed a new one over it), opening it again where it is not.
// Missing when it cannot be opened, InUse when another program holds the
// lock; *file is set only on Ok. Every opener of a record file comes here.
LockedOpen open_locked(const std::string& name, OpenMode mode, std::unique_ptr<File>* file);

// The whole records in the file, or -1 when its size cannot be learnt.
long count_records(File& file, int length);

// Appends the record at the end of the file as it is now. An incomplete last
// record there is first completed with spaces, so no byte is lost and the
// record stands in line. 0; -1 when it could not be written, the file cut
// back to what it was; -2 when even that failed, part of the record left as
// stray bytes for the next append to complete.
int append_record(File& file, const char* record, int length);

// Reads the record at offset whole: 0, or -1 when it could not be.
int read_record(File& file, long offset, char* record, int length);
// Writes a record at offset whole: 0, or -1. A write that fails part way is
// undone with the bytes of previous (when given), so no record is left half
// written.
int write_record(File& file, long offset, const char* record, int length, const char* previous);

// The planned order written beside the record file: the records in their new
// order into a new file, synced, which then takes the record file's place,
// so that a sort stopped at any moment leaves the old file or the new one.
#pragma once

#include <cstdint>
#include <string>

#include "sort/record_access.h"
#include "sort/sort_memory.h"
#include "sort/stop_check.h"

// What came of the copy where nothing failed.
enum class SortedCopy {
  Replaced,  // the record file is the new one
  NotMade,   // nothing changed: a link, no room, a directory that cannot be
             // written; the moves in place are the other way
};

// Where the copy goes: the new file is named temp and replaces name; where
// db_name is given the old file is kept for undo (kept_version.h).
struct SortedCopyNames {
  const std::string& name;
  const std::string& temp;
  const std::string& db_name;
};

// What the copy cost, for the benchmark: the records written in their new
// order, and the new file synced and put in place.
struct CopyWork {
  double writing_seconds = 0;
  double syncing_seconds = 0;
};

// who[k]: the record that goes to place k; behind: the new file is written
// on a helper thread while the records after are gathered (write_behind.h),
// for a mapped file, whose records may be read by several threads. The bytes of an incomplete last
// record after the count stay last. The new file is removed whenever it
// does not take the name. Failures: ReadFailed and Stopped, nothing
// changed; NotDurable, the record file is the new one but its directory
// could not be synced; any failure to keep the old file, nothing changed.
Result<SortedCopy> write_sorted_copy(RecordAccess& records, const SortedCopyNames& names,
                                     const uint32_t* who, const SortMemory& memory,
                                     const StopCheck& stop_check, bool behind = false,
                                     CopyWork* work = nullptr);

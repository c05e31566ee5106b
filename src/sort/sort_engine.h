// One sort of a record file into the order the pivot-first quicksort gives
// (not stable: records with equal keys land where its exchanges put them).
// The planner works that order out on the records' key ranks; then every
// record is written once, into a new file beside the old one that takes its
// place, or, where that cannot be, in place under a journal that the next
// opener of the database finishes should the sort be killed. Where the
// planner's memory cannot be had nothing is moved (NoMemory). The engine
// knows nothing of screens: its caller hands it the file, the keys, its
// memory and a stop check, and is told how it went as a Status
// (sort/stop_check.h).
#pragma once

#include <string>

#include "dbfile/file_io.h"
#include "sort/record_access.h"
#include "sort/sort_keys.h"
#include "sort/sort_memory.h"
#include "sort/sort_plan.h"
#include "sort/stop_check.h"

struct SortJob {
  File& file;                // open for reading and writing, under its lock
  int length;                // bytes a record
  long count;                // whole records; a stray tail after them stays last
  SortKeys keys;             // the order
  std::string name;          // the file's name; empty: no new file beside it
  std::string temp;          // the new file written beside it
  std::string journal;       // the journal of a rearrangement in place
  std::string db_name = {};  // where given, the order before is kept for undo (kept_version.h)
};

struct SortOptions {
  SortMemory memory = {};
  StopCheck stop_check = {};           // none: never stopped
  bool map = true;                     // records through a mapping of the file where it can be had
  int threads = 0;                     // 0: sort_threads(); several only where the file is mapped
  long parallel_from = PARALLEL_FROM;  // fewer records: one thread
};

// What one sort cost, for tests and the benchmark.
struct SortStats {
  long comparisons = 0;    // the quicksort's own
  long record_reads = 0;   // slot loads, or records read by the planner
  long record_writes = 0;  // two an exchange, one a record written beside
  bool planned = false;    // the planner ran, not the quicksort on the file
  bool beside = false;     // the records went into a new file beside the old
  long plan_steps = 0;     // the planner's work (see PlanWork)
  // Where the time went: the keys ranked, the partitions followed, the
  // records written beside in their new order, that file synced.
  double ranking_seconds = 0, following_seconds = 0, writing_seconds = 0, syncing_seconds = 0;
};

class SortEngine {
 public:
  explicit SortEngine(const SortJob& job, const SortOptions& options = {});

  // False when the two record slots could not be had; nothing may be asked
  // of the engine then.
  bool has_slots() const { return slot1_ && slot2_; }

  // The whole sort, planned, then each record moved once. NoMemory, before
  // anything is written, where the plan's memory cannot be had. After an
  // error or a stop the file holds exactly its records, or the journal
  // beside it says how the next opener puts the rest in place.
  Status sort();
  // The order alone, nothing moved: who[k] is the record the sort puts at
  // place k (an export in order, say). NoMemory where the plan's memory
  // cannot be had.
  Result<SortArray<uint32_t>> plan();
  // About the bytes of memory the plan takes, for saying so when it cannot
  // be had.
  long memory_needed() const;
  // The same as a message says it: "N bytes needed", and where the machine
  // says so, ", M available".
  std::string memory_wanted() const;
  // The quicksort itself through the two slots on the file, records 0 and
  // 1 loaded first, exchange by exchange: the order the plan must give,
  // which the tests and the benchmark hold it to. It keeps no journal, so
  // nothing else runs it on a file that must survive a kill.
  Status sort_exchange_by_exchange();

  SortStats stats() const;

 private:
  Status plan_and_move();
  Status move(uint32_t* who);

  const SortJob job_;
  const SortOptions options_;
  RecordAccess records_;
  int threads_ = 1;  // the plan's; beyond one, the new file is written by a helper too
  SortArray<char> slot1_, slot2_;
  SortStats stats_;
};

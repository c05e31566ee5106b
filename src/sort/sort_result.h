// What a sort ends with, and how it is asked to stop.
#pragma once

#include <functional>

// After an error or a stop the file holds exactly its records, or, where
// records were being exchanged in place, the journal beside it says how the
// next opener of the database puts the rest where they go. After a kill the
// same holds once the next opener has settled what the sort left
// (dbfile/journal.h).
enum class SortResult {
  Ok,
  ReadError,
  WriteError,
  NoMemory,  // nothing was done
  Stopped,   // the stop check said so
};

// Asked between exchanges and every STOP_PERIOD steps of work that writes
// nothing: true when the sort is to stop there (a termination signal came).
using StopCheck = std::function<bool()>;
constexpr long STOP_PERIOD = 4096;

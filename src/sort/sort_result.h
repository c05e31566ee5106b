// What a sort ends with, and how it is asked to stop.
#pragma once

#include <functional>

enum class SortResult {
  Ok,
  ReadError,   // the file keeps exactly its records
  WriteError,  // the same
  NoMemory,    // nothing was done
  Stopped,     // the stop check said so; the file keeps exactly its records
};

// Asked between exchanges and every STOP_PERIOD steps of work that writes
// nothing: true when the sort is to stop there (a termination signal came).
using StopCheck = std::function<bool()>;
constexpr long STOP_PERIOD = 4096;

// How a sort is asked to stop, and what it leaves when it ends early.
#pragma once

#include <functional>

// A sort says how it went as a Status: ok; NoMemory before anything is
// written; ReadFailed, WriteFailed or NotDurable with the file's reason;
// Stopped when its stop check said so. After an error or a stop the file
// holds exactly its records, or, where records were being exchanged in
// place, the journal beside it says how the next opener of the database
// puts the rest where they go. A kill leaves no such promise of the file
// itself: the next opener settles what the sort left (dbfile/journal.h)
// and the records are whole again then.

// Asked between exchanges and every STOP_PERIOD steps of work that writes
// nothing: true when the sort is to stop there (a termination signal came).
using StopCheck = std::function<bool()>;
constexpr long STOP_PERIOD = 4096;

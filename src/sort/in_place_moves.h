// The planned order made in the record file itself, where no new file can
// be written beside it: each cycle of the arrangement is walked with
// exchanges of two records, each of which puts at least one record in its
// final place, so that no more than count - 1 are made.
#pragma once

#include <cstdint>

#include "sort/record_access.h"
#include "sort/sort_result.h"

// who[k]: the record that goes to place k; changed as the records move.
// slot_a and slot_b hold a record each. Ok, ReadError, WriteError (the file
// keeps exactly its records) or Stopped between two exchanges.
SortResult move_in_place(RecordAccess& records, uint32_t* who, char* slot_a, char* slot_b,
                         const StopCheck& stop_check);

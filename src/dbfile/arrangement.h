// Records rearranged in place under a journal, so that a rearrangement
// killed at any moment (kill -9 included) is finished by the next opener of
// the database: no record is ever lost or doubled. For a record file that
// cannot be replaced by a new one (a linked file, a disk without room for a
// second copy).
//
// The journal (NAME.SRJ) holds the arrangement, four bytes a record, then
// two slots for the batch under way: the records each place of the batch is
// to hold, and the first record of a cycle of the arrangement that is still
// open. A batch is written into its slot and synced before any of its
// records is written, and its records are synced before the next batch
// begins, so that the last whole batch in the journal can always be written
// again and the rest carried on from there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dbfile/file_io.h"

enum class Arranged {
  Done,        // the records stand where they are to; the journal is gone
  NoJournal,   // the journal could not be written: nothing was changed
  ReadError,   // the next opener finishes it from the journal
  WriteError,  // the same
  Stopped,     // the stop check said so between two batches: the same
};

// Records are written a batch of about this many bytes at a time: a sort
// of a large file syncs a few hundred times, not once a record.
constexpr long ARRANGE_BATCH_BYTES = 1L << 20;

// Puts the count records of length bytes of the open file so that place k
// holds what is now at who[k], who being an arrangement of 0..count-1.
// journal: the journal's name. stop: looked at between batches (may be
// empty).
Arranged arrange_in_place(File& records, const std::string& journal, int length, long count,
                          const uint32_t* who, const std::function<bool()>& stop,
                          long batch_bytes = ARRANGE_BATCH_BYTES);

// Finishes the rearrangement whose journal is there, on the open record
// file (under the writers' lock), and removes the journal: 0, or -1 (the
// journal kept for another try).
int finish_arrangement(File& records, const std::string& journal);

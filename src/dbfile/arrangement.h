// Records rearranged in place under a journal, so that a rearrangement
// killed at any moment (kill -9 included) is finished by the next opener of
// the database: no record is ever lost or doubled. For a record file that
// cannot be replaced by a new one (a linked file, a disk without room for a
// second copy).
//
// The journal (NAME.SRJ, in the format of journal_file.h) holds in its head
// the batch size and the arrangement, four bytes a record, then two slots
// for the batch under way, both taken when the journal is written: the
// records each place of the batch is to hold, and the first record of a
// cycle of the arrangement that is still open. A batch is written into its
// slot and synced before any of its records is written, and its records are
// synced before the next batch begins, so that the last whole batch in the
// journal can always be written again and the rest carried on from there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dbfile/file_io.h"
#include "dbfile/journal_file.h"

// Records are written a batch of about this many bytes at a time: a sort
// of a large file syncs a few hundred times, not once a record.
constexpr long ARRANGE_BATCH_BYTES = 1L << 20;

// Puts the count records of length bytes of the open file so that place k
// holds what is now at who[k], who being an arrangement of 0..count-1.
// journal: the journal's name. stop: looked at between batches (may be
// empty). Ok once the records stand where they are to and the journal is
// gone. Where the journal cannot be written, nothing is changed and none is
// left; a failed read or write of the records or of the journal's batches,
// or a stop between two batches (Stopped), leaves it for the next opener to
// finish.
Status arrange_in_place(File& records, const std::string& journal, int length, long count,
                        const uint32_t* who, const std::function<bool()>& stop,
                        long batch_bytes = ARRANGE_BATCH_BYTES);

// The records of a batch for records of that length.
long arrangement_batch(int length, long batch_bytes);

// Finishes the rearrangement whose journal's head was read, on the open
// record file of count records (under the writers' lock), and removes the
// journal. Before any record moves, the order is checked to be a
// permutation of the records and the batches to lie within it: Invalid,
// saying why, where they do not. Where no batch began, nothing had moved,
// and the journal only goes.
Status finish_arrangement(File& records, long count, File& journal, const std::string& journal_name,
                          const JournalHead& head, const std::function<bool()>& stop);

// Journals: what a writer that may be killed keeps beside a record file,
// synced, before it changes the file, so that whoever opens the database
// next finishes or undoes the change before anything else. They are all
// written and read in one format (journal_file.h), and settled in one place,
// recover_database, which every opener of a database goes through first.
//
//   NAME.APJ  an append (import, and each record of the Add screen):
//             count = the whole records before it, body = the stray bytes
//             after them (fewer than a record).
//   NAME.RPJ  NAME.IMP being copied over a record file that cannot be
//             renamed over (a link): count = NAME.IMP's records.
//   NAME.CRJ  a new database's files being renamed into place, the
//             definition file last: count = the new record file's records.
//   NAME.SRJ  the records being rearranged in place (arrangement.h):
//             count = the file's records, body = the batch size and order.
//   NAME.EDJ  a record being written over itself (Edit): count = its
//             index, body = its old bytes.
//   NAME.UNJ  an undo under way, settled before the others, and NAME.UND,
//             the version the last change kept, settled after them: both
//             in kept_version.h, with rules of their own.
//
// Which writer takes which way to disk, and the kill sweep that holds it:
// doc/ways-to-disk.md.
//
// The rules, which the writers and recover_database keep:
//
//  1. A writer holds the record file's exclusive lock from before its
//     journal is written until after it is removed (record_lock.h, L1); a
//     creator, which has no record file yet, holds NAME.NEW's and
//     NAME.FLD.part's, and NAME.NEW becomes the record file. So a journal
//     whose record file (or, for a creation, whose NAME.NEW) another
//     program has locked is live: its writer is at work, and nobody else
//     touches anything beside the database. One whose lock can be had is
//     hot: its writer is gone. Every writer settles the hot ones under its
//     own lock before its first byte (L4), and never writes a journal over
//     another. A creation's journal is settled under the creation's lock:
//     its record file's, where it put one in place, else NAME.NEW's, which
//     the settler makes for the settling and takes away after.
//  2. The journal is whole and synced, its name in the synced directory,
//     before the first byte of the change is written. A journal cut short
//     (its checksum does not hold, or it holds fewer bytes than its magic,
//     all of them the magic's first, or its magic is zeros: its size on
//     disk, not its bytes) therefore guards a change that never began: the
//     opener removes it and changes nothing. Every name it relies on (a
//     side file's, a kept file's) is in the synced directory before it is
//     written.
//  3. The side file a journal relies on (NAME.IMP for a replace) is whole,
//     synced and locked by its writer before the journal is written, and
//     removed only after the journal is.
//  4. The change is synced before the journal is removed; so a database
//     with no journal beside it is whole. Where a settling removes files,
//     its directory is synced before the journal goes.
//  5. A hot journal is acted on only where it fits the database beside it:
//     its record length is the database's; an append's records and stray
//     bytes are no more than the file holds; an edit's record is one of the
//     file's whole records and its body one record long; a replacement's NAME.IMP holds
//     exactly its records; a sort's count is the file's and its order is a
//     permutation of them (checked before any record moves), its batches
//     and steps within their bounds; a creation's record file is the plain
//     file of its own holding the records it says, and, where its
//     definitions are in place, records of their length. Nothing is
//     allocated beyond what the record file's size calls for.
//  6. A journal that does not fit, cannot be read, does not begin as a
//     journal, or is not a plain file of its own (a link, a FIFO, a
//     directory, a file of other names) is left where it is; nothing is
//     changed and the database is refused, naming the journal.
//  7. Settling is idempotent: an opener killed while settling leaves the
//     journal, and the next one settles it again from the start (an append
//     cut back again, NAME.IMP copied again, a sort's last whole batch
//     written again). It needs no disk the change did not already take, and
//     it stops between batches when asked to, the journal kept.
//  8. Once no journal is left, files written beside that no writer holds
//     locked (NAME.IMP, NAME.NEW, NAME.SRT, NAME.FLD.part) are removed by
//     the writer that settled, under the record file's exclusive lock, each
//     under its own lock too (side_files.h); where there is no database, a
//     creator's are removed by any opener, under their own locks. A reader
//     removes none of them. A link, a FIFO, a directory or a file of other
//     names under any of these names is never removed: it stays, and the
//     writer that comes to need the name is refused there, naming it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbfile/database.h"
#include "dbfile/file_io.h"

// Begins an append to the open, locked record file: the journal written,
// synced and its name on disk; where that fails, nothing is changed.
Status begin_append(const Database& db, File& records);
// Begins copying NAME.IMP, of count records, over the record file.
Status begin_replace(const Database& db, long count);
// Begins putting a new database's files in place, count records.
Status begin_create(const Database& db, long count);
// Writes record index (from 0) over itself, synced, under the edit journal
// (its old bytes, previous): killed at any moment, the next opener writes
// the old bytes back over whatever part of the new ones reached the disk,
// so the record is the old one or the new one, never a mix. Where the
// write fails, the old bytes go back and the journal goes.
Status rewrite_record(const Database& db, File& records, long index, const char* record,
                      const char* previous);
// The change the journal guarded is done: the journal removed and that on
// disk.
Status end_change(const Database& db, DatabaseFile journal);

// Copies the imported records over the open record file from its start,
// cutting it to their length, and syncs it (Stopped when stop says so
// between blocks).
Status copy_imported(File& imported, File& records, const std::function<bool()>& stop = {});

// What settling did, a line for each thing: a change a killed writer left
// undone or finished, a journal cut short removed, a file written beside
// that its writer left removed ("DB.APJ: an append undone"). None where
// there was nothing to do, or where another program holds the lock (its
// journal is its own: the opener under the lock settles it).
struct Settled {
  std::vector<std::string> done;
  bool any() const { return !done.empty(); }
  void add(const Settled& more) { done_more(more.done); }
  void done_more(const std::vector<std::string>& lines) {
    done.insert(done.end(), lines.begin(), lines.end());
  }
};

// Whether a journal settled under the record file's lock is beside the
// database of that name (in capitals).
bool journal_beside(const std::string& db_name);

// Settles what a killed writer left beside the database of that name (in
// capitals), as the rules above say, as every opener does before it reads
// the definitions: a creation's journal under the creation's lock (rule
// 1), then the others under the record file's exclusive lock for the
// settling alone, where it can be had at once (where not, a writer is at
// work, and whoever opens the record file next settles under the lock it
// takes: open_to_read, open_to_write). stop is looked at between batches.
// A journal that does not fit or cannot be read is refused (Invalid); one
// that fits but could not be settled is the failure that stopped it
// (Stopped where stop said so). Either way the failure's file is the
// journal, and the journal is left.
Result<Settled> recover_database(const std::string& db_name,
                                 const std::function<bool()>& stop = {});

// The journals but a creation's, on the record file its caller has open
// under its exclusive lock, then the files written beside that no one holds
// (rule 8).
Result<Settled> settle_journals(const std::string& db_name, File& records,
                                const std::function<bool()>& stop = {});

// The files a writer writes beside the database (NAME.IMP, NAME.NEW,
// NAME.SRT, NAME.FLD.part), which stay only where it was killed: the next
// writer removes them (rule 8).
std::vector<std::string> leftovers(const std::string& db_name);

// Removes every journal, file written beside and code page file of the
// database, without settling any, but the files its caller has made for
// itself (own): for a creator, which replaces the database whole, under
// the record file's lock (the menu's Create) or its new files'
// (quartole-csv create). Nothing goes unless all of it can: a file written
// beside that another program holds means the database is in use (InUse),
// and anything under those names that is not a plain file of its own is
// refused (Invalid, naming it), all of it left.
Status discard_beside(const std::string& db_name, const std::vector<std::string>& own = {});

// Journals: what a writer that may be killed keeps beside a record file,
// synced, before it changes the file, so that whoever opens the database
// next finishes or undoes the change before anything else. A journal is
// whole or it is nothing: one cut short (its writer killed while writing
// it) is taken for none, the change not having begun.
//
//   NAME.APJ  an append under way: the record file's length before it; the
//             next opener cuts the file back to that length.
//   NAME.RPJ  NAME.IMP, whole and synced, being copied over a record file
//             that cannot be renamed over (a link); the next opener copies
//             it again, then removes it.
//   NAME.CRJ  a new database's files being renamed into place, the
//             definition file last; where that is not there, the next
//             opener removes the others.
//   NAME.SRJ  the records being rearranged in place (see arrangement.h);
//             the next opener finishes the rearrangement.
#pragma once

#include <string>

// Begins an append to the database's record file, now size bytes long:
// the journal written, synced and its name on disk. 0, or -1 with nothing
// changed.
int begin_append(const std::string& db_name, long size);
// Begins copying NAME.IMP over the record file, the same way.
int begin_replace(const std::string& db_name);
// Begins putting a new database's files in place, the same way.
int begin_create(const std::string& db_name);
// The change is done: the journal removed and that on disk. 0, or -1.
int end_change(const std::string& db_name);

// Copies NAME.IMP over the open record file from its start, cutting it to
// the copy's length, and syncs it: 0, or -1.
class File;
int copy_imported(const std::string& db_name, File& records);

enum class Recovery {
  Nothing,  // no journal, or one cut short (removed)
  Done,     // a change a killed writer left was undone or finished
  InUse,    // another program holds the record file: its journal is its own
  Failed,   // the journal is there but the change could not be settled
};

// Settles what a killed writer left beside the database's record file.
Recovery recover_database(const std::string& db_name);

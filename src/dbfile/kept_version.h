// The last change that replaced or removed records, kept beside the
// database so that quartole-csv undo can put the database back as it was,
// and put the change back after that.
//
//   NAME.UND  what is kept, in the journals' format (journal_file.h, kind
//             'K'): the change and its time; the database before it (its
//             definitions' and code page file's bytes, and its records:
//             NAME.UN0 or NAME.UN1, or, for an append, the length of the
//             records before it and the stray bytes after them); and the
//             database as the change left it (the record file's identity,
//             size and time of change, the definitions' and code page file's
//             bytes), which it must still be for undo to put the version
//             back: an Add, an Edit or any writer since makes it stale.
//   NAME.UN0, NAME.UN1  the record file before the change: the old file
//             itself, given this name before the new file is renamed over
//             it, so that keeping copies nothing.
//   NAME.UNJ  an undo under way (kind 'U'): the NAME.UND it leaves.
//
// The rules, on top of journal.h's:
//
//  K1. Kept files are made, replaced and removed only under the record
//      file's exclusive lock, never through a link; a kept record file is
//      locked by the record file's writer, whose file it was. Anything
//      under their names that is not a plain file of its own, or a
//      NAME.UND that is no version kept, stays and is refused by every
//      writer, naming it.
//  K2. A change that renames a new file over the record file forgets what
//      was kept (NAME.UND removed and that synced, then the record files it
//      kept), gives the record file the name NAME.UN0, writes NAME.UND
//      (synced, its name on disk) and only then renames the new file into
//      place. Killed before NAME.UND, NAME.UN0 is a second name of the
//      record file; killed before the rename, NAME.UND keeps the record file
//      itself, a change that never took place. The next writer takes either
//      away.
//  K3. An append forgets what was kept before its journal, and writes
//      NAME.UND once its records are synced, before its journal goes:
//      killed between, the next writer undoes the append and forgets
//      NAME.UND with it.
//  K4. A record file of other names (a hard link) is never renamed over: a
//      change to it forgets what was kept and keeps nothing.
//  K5. Undo checks NAME.UND against what it keeps (the kept record file a
//      plain file of its own with the identity it says; its definitions
//      for records of the length it says; its code page one there is) and
//      against the database (as the change left it): one that does not fit
//      or is stale is refused, both versions kept. Then the records to put
//      back are held (an append's first copied into a NAME.UN* of their
//      own), the record file is given the other NAME.UN* name, NAME.UNJ is
//      written, the kept file is renamed over the record file, the
//      definitions and code page file are put back, and NAME.UNJ is
//      renamed over NAME.UND. Killed before the records' rename, the next
//      writer removes NAME.UNJ, its change never begun; after it, the next
//      opener puts the definitions and code page file back and renames
//      NAME.UNJ over NAME.UND.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "dbfile/file_io.h"

enum class KeptChange : char {
  Create = 'C',   // the menu's Create over a database
  Replace = 'R',  // import --replace
  Delete = 'D',
  Sort = 'S',    // the Sort screen, quartole-csv sort
  Append = 'A',  // import
  Edit = 'E',    // quartole-csv edit
};

// A database's definitions' and code page file's bytes, as a version keeps
// them.
struct DatabaseText {
  std::string definitions;
  bool has_code_page = false;
  std::string code_page;
  bool operator==(const DatabaseText&) const = default;
};
// The database's text now, under its lock. Invalid where it cannot be kept
// (a file larger than a version holds, or one that is not a plain file).
Result<DatabaseText> read_database_text(const std::string& db_name);

// Which file a record file was when a version was kept or left.
struct FileStamp {
  unsigned long device = 0, inode = 0;
  long size = 0;
  long long modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// What NAME.UND says.
struct KeptVersion {
  KeptChange change = KeptChange::Replace;
  bool undone = false;  // what is kept is the database after the change
  long long when = 0;   // the change's time, in seconds since 1970
  int record_length = 0;
  // Where the kept records are: slot 0 or 1 (NAME.UN0, NAME.UN1), or -1
  // for an append, whose records before it are the first whole bytes of
  // the record file, then stray.
  int slot = -1;
  FileStamp kept;  // the kept record file (an append's: its size alone)
  long whole = 0;
  std::string stray;
  DatabaseText text;      // the definitions and code page file kept
  FileStamp now;          // the record file as the change left it
  DatabaseText now_text;  // the same of its definitions and code page file
  // The records the version holds, whole.
  long records() const { return record_length > 0 ? kept.size / record_length : 0; }
};

// The version kept beside the database, read (no lock needed for reading:
// it changes only by a rename or a removal): none where nothing is kept or
// NAME.UND was cut short; Invalid, naming it, where it is not one.
Result<std::optional<KeptVersion>> read_kept(const std::string& db_name);

// Forgets what is kept, under the record file's exclusive lock (records):
// NAME.UND removed and that synced, then the kept record files (K1). Ok
// where nothing was kept.
Status forget_kept(const std::string& db_name, File& records);

// Puts the new file written beside (replacement, synced and held) in the
// record file's place by a rename, as FileSystem::replace does, the version
// before kept first (K2): before its text, after the text the change
// leaves. Where the record file has other names it is not to be called
// (K4). A failure before the rename leaves the database as it was and
// nothing kept.
Status replace_keeping(const std::string& db_name, KeptChange change, const DatabaseText& before,
                       const DatabaseText& after, File& records, File& replacement);
// The same for a change that leaves the definitions and code page file as
// they are. Where they cannot be kept (a definition file larger than a
// version holds), what was kept is forgotten and the rename keeps nothing.
Status replace_keeping(const std::string& db_name, KeptChange change, File& records,
                       File& replacement);

// An append's version before it kept (K3): its records synced, its
// journal not yet removed; whole and stray are the record file's bytes
// before it. Nothing is kept for a record file of other names (K4).
Status keep_append(const std::string& db_name, File& records, long whole, std::string_view stray);

// What a writer's settling does of an undo left (K5), under the exclusive
// lock: finished or removed, a line said for it. Before the other journals.
Result<std::vector<std::string>> settle_undo(const std::string& db_name, File& records);
// Then, once no journal is left: a NAME.UND cut short or kept for a change
// that never took place forgotten (K2, K3; append_undone says that an
// append's journal was just settled), and the kept record files no
// NAME.UND keeps removed. A line said for each.
std::vector<std::string> settle_kept(const std::string& db_name, File& records, bool append_undone);

// What undo says of the version: its records ("1204 records"), and when
// ("as they were before delete, 2027-01-04 14:03"); kept_said, both.
std::string kept_records_said(const KeptVersion& kept);
std::string kept_when_said(const KeptVersion& kept);
std::string kept_said(const KeptVersion& kept);
// Why the version cannot be put back on the database as it is now
// (records, under its lock), as undo says it: empty where it can.
std::string why_not_undone(const std::string& db_name, const KeptVersion& kept, File& records);

// Puts the version kept back (K5), under the record file's exclusive lock
// (records), keeping what it replaces: the version put back. NotFound where
// nothing is kept; Invalid where what is kept does not fit, is stale, or
// the record file has other names; nothing changed then.
Result<KeptVersion> undo_kept(const std::string& db_name, File& records);

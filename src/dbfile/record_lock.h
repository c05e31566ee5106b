// The record file's lock, and how every program on a database takes it.
// journal.h's rules build on these.
//
//  L1. A reader (Display, Print, export, check, delete --dry-run, undo
//      --dry-run) holds the record file's shared lock while it reads. A
//      writer (Add, Edit, Sort, Create, import, delete, sort, undo, forget)
//      holds its exclusive lock from before
//      its first byte (and its journal) until after its last (and the
//      journal's removal). The program's screens hold theirs for as long as
//      the screen works on the file: Add for each record it appends alone
//      (settled, appended, synced, let go: never while its form waits for
//      keys; the record number it shows is read under the readers' lock,
//      let go at once), Display for each record it reads, Edit for each
//      record it reads (the readers' lock) and for writing it back (the
//      writers', and only where the file and the record are still as they
//      were read: no lock is held while a person types), Print for its
//      report (once its questions are answered), Sort for its sort (once
//      its questions are answered), and Create from its name until its
//      fields are written.
//  L2. A lock, once had, is checked to be on the file the name leads to
//      now; where a writer renamed a new file over the name in between, the
//      name is opened and locked again.
//  L3. A lock another program holds is waited for as long as the opener's
//      LockWait says, and only then refused (InUse): quartole-csv's --wait
//      (60 seconds, said once after a second), the program's screens five
//      seconds ("*** WAITING FOR ANOTHER PROGRAM ***" after a second), Create
//      among them. A termination signal, or Ctrl-C on a screen, ends the
//      wait at once (Stopped). A lock that fails for any other reason (a file system
//      without locks) is said at once, with its reason, never waited for.
//  L4. A writer, once it holds the exclusive lock, settles what is beside
//      the database (journal.h) before its first byte: every journal a
//      writer that is gone left is finished or undone, and the files
//      written beside that nobody holds are removed. A journal that cannot
//      be settled stops the writer, which is refused naming it. No journal
//      is ever written over another.
//  L5. A reader removes nothing of another's. A journal it finds beside the
//      database is a hot one (its writer would hold the exclusive lock):
//      the reader lets its shared lock go, takes the exclusive one for the
//      settling alone (waiting as a writer waits), settles, lets it go, and
//      takes the shared one again. A creation's journal it settles under
//      the creation's lock (journal.h, rule 1).
//  L6. A file written beside (NAME.IMP, NAME.NEW, NAME.SRT, NAME.FLD.part,
//      an export's .part) is made new under its name, locked by its writer
//      before the name leads to it, and never made over another: a name
//      taken is its owner's. Its writer takes the name away while it still
//      holds the file, or puts it in place, and only then closes it
//      (side_files.h), so that no file another program made under the name
//      once the lock went is ever taken. One whose writer is gone (its lock
//      can be had) is removed only by a writer under the record file's
//      exclusive lock once no journal needs it, or, where there is no
//      database yet, by any opener (a creator's NAME.NEW and NAME.FLD.part),
//      the remover holding the file's own lock while it takes the name
//      away. Anything under such a name that is not a plain file of its own
//      (a link, a hard link, a FIFO, a directory), or under a journal's
//      name, NAME.CPG or a kept version's (kept_version.h), is never
//      removed: it stays, and whoever needs the name is refused, naming it.
//  L7. No program waits for a lock while it holds one that another waits
//      behind, so no two wait for each other. The only lock anybody waits
//      for is the record file's; a file written beside is never waited for
//      (one another program holds is in use, said at once). A writer reads
//      all its input before it waits: an import's rows go into a file of
//      no name that no other program can find, take or wait for, and that
//      file is named NAME.IMP only once its writer holds the record file's
//      exclusive lock (NAME.IMP, NAME.SRT and the journals are made only
//      under that lock). A pipeline that exports a database into an import
//      of it therefore never waits on itself, nor on another writer.
//  L8. After the lock and the settling, the definition file is read again:
//      a database that another program made anew in between (Create), or
//      whose definitions went or cannot be read, is refused, so that no
//      writer puts records of the old length into it, nor any reader reads
//      records by definitions that are not there.
//  L9. No writer starves: a writer that waits closes the record file's gate
//      (File::gate) for as long as it waits, and a reader passes the gate
//      before it takes its shared lock, so that no new reader comes in
//      while those there finish; a reader already reading is never
//      stopped. A reader that finds the gate closed waits as it waits for
//      a lock. The gate is let go with the wait: had or given up, the
//      writer holds only the record file's lock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/status.h"
#include "dbfile/database.h"
#include "dbfile/file_io.h"

// How long an opener waits for a lock another program holds (L3).
struct LockWait {
  int seconds = 0;
  // Said once, after a second of waiting, with the file's name.
  std::function<void(const std::string&)> waiting = {};
  // Looked at while waiting and between the batches of a settling: a stop
  // ends the wait as Stopped.
  std::function<bool()> stop = {};
};

// try_once again every few milliseconds while it says InUse, as long as the
// wait says (L3), the waiting said once after a second (of name): its last
// answer.
Result<std::unique_ptr<File>> retry_while_in_use(
    const std::string& name, const LockWait& wait,
    const std::function<Result<std::unique_ptr<File>>()>& try_once);

// Opens the file and takes its advisory lock (shared for OpenMode::Read,
// exclusive for every other mode), waiting as the wait says, checked to be
// the file the name leads to (L2). NotFound (or another failure of the
// open) when it cannot be opened, InUse when another program still holds
// the lock at the end of the wait.
Result<std::unique_ptr<File>> open_locked(const std::string& name, OpenMode mode,
                                          const LockWait& wait = {});

// The database's record file under the readers' shared lock, every hot
// journal settled first (L5), the definitions checked (L8). A failure's
// file says what kept it: the record file, or a journal beside it.
Result<std::unique_ptr<File>> open_to_read(const Database& db, const LockWait& wait = {});

// The database's record file under the writers' exclusive lock, everything
// beside it settled (L4), the definitions checked (L8).
Result<std::unique_ptr<File>> open_to_write(const Database& db, const LockWait& wait = {});

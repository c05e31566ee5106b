// Files written beside a database: how one is made, named and taken away by
// its writer, how a held one is told from a leftover, and how a leftover is
// taken away without ever taking a file made since (rules L6 and L7 of
// record_lock.h). A name beside the database that something else holds (a
// link, a FIFO, a directory, a file of other names) is never removed: it
// is refused, saying what it is.
#pragma once

#include <memory>
#include <string>

#include "base/status.h"
#include "dbfile/file_io.h"

// Ok where the name is free or leads to a plain file of its own, as every
// file beside a database must be; else Invalid, naming it and saying what
// it is: "a link, which is never followed", "a hard link, which is never
// used", "a directory", "not a plain file".
Status plain_of_its_own(const std::string& name);

// Why the name cannot be had for a file written beside: Invalid, naming it,
// for a link ("a link, which is never followed"), a file of other names
// too, a directory or anything else not a plain file; InUse where another
// program holds the plain file there; Ok where it is free, or a plain file
// of its own that nobody holds.
Status in_the_way(const std::string& name);

// The plain file of its own under the name, opened as it is named and
// locked alone by this handle, not waited for: none (ok) where the name is
// free; InUse where another program holds it; the refusal of in_the_way
// for anything else there.
Result<std::unique_ptr<File>> hold_beside(const std::string& name);

// Whether another program holds the plain file of that name locked, as its
// writer holds a file written beside from its first moment: false where
// the name is free or its file's lock can be had. Anything else under the
// name (a link, a FIFO, a directory, a hard link) is the failure, naming
// it: nobody can say whose it is.
Result<bool> held_by_another(const std::string& name);

// Removes the file of that name where its writer is gone: its lock taken
// and held while the name is taken away, and only where the name still
// leads to the file locked, so that two removers never take away a file
// made under the name in between. Ok where it is removed or there was none;
// InUse where another program holds it; Invalid, as in_the_way says, for
// anything but a plain file of its own, which stays.
Status remove_leftover(const std::string& name);

// A side file made new under the name (held, of the Removed kind) by a
// writer entitled to the name (the record file's exclusive lock held, or a
// creator's own): a plain file there that nobody holds, a leftover, is
// taken away first; anything else there is the failure, saying what
// (in_the_way), and stays.
Result<std::unique_ptr<File>> create_own(const std::string& name);

// A nameless file (FileSystem::create_nameless), synced, given the name it
// was made for, by its writer under the lock that entitles it to that name:
// linked in, or, where the file system cannot name a nameless file, its
// bytes copied into a new file made under the name and synced. The file
// that now has the name, held. A leftover under the name is taken away
// first, as create_own takes it; anything else there is the failure,
// saying what (in_the_way).
Result<std::unique_ptr<File>> give_name(std::unique_ptr<File> nameless);

// A side file its writer gives up on: its name taken away while the handle
// still holds it (only where the name still leads to it), the directory
// synced so that a power cut does not bring it back, then closed. Ok where
// the name no longer led to it.
Status remove_side_file(std::unique_ptr<File> file);

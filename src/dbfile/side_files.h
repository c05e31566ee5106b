// Files written beside a database whose writer may be gone: how to tell a
// held one from a leftover, and how to take a leftover away without ever
// taking a file made since (rule L6 of record_lock.h).
#pragma once

#include <string>

#include "base/status.h"

// Whether another program holds the file of that name locked, as its writer
// holds a file written beside from its first moment: false where the name
// is free, is a link (a writer makes plain files only) or its file's lock
// can be had. A name that is a FIFO, a directory or a hard link, or that
// cannot be opened, is the failure, naming it: nobody can say whose it is.
Result<bool> held_by_another(const std::string& name);

// Removes the file of that name where its writer is gone: its lock taken
// and held while the name is taken away, and only where the name still
// leads to the file locked, so that two removers never take away a file
// made under the name in between; a link goes itself, never what it leads
// to. Ok where it is removed or there was none; InUse where another program
// holds it; the failure otherwise.
Status remove_leftover(const std::string& name);

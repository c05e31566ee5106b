// The database prompt every screen on an existing database begins with.
#pragma once

#include <optional>

#include "base/status.h"
#include "dbfile/database.h"

// Asks for a database name on row 7 and loads its definition file and code
// page. The database (the cursor still shown), or none after Enter on an
// empty name (the cursor hidden). A name that cannot be opened is asked
// again.
std::optional<Database> open_database();

// What kept the database from opening, said by the file at fault (the
// definition file, NAME.CPG, a journal beside it), with bell and pause.
void show_why_not_opened(const Database& db, const Status& why);

#pragma once

// Asks for a database name on row 7 and loads its definition file into the
// schema. 1: a database is open (the cursor still shown). 0: Enter on an
// empty name (the cursor hidden). A name that cannot be opened is asked again.
int open_database();

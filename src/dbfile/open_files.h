// The two registers of the real file system, kept for the way out after a
// termination signal: the descriptors open now, and the side files being
// written. Each is one for the process, since a signal handler can reach
// nothing else. The side files live in fixed places, so that a handler can
// walk them without allocating; the descriptors are a set, closed at a safe
// point on the way out, never in a handler.
#pragma once

#include <string>

// Closes every file the real file system has open, on the way out of the
// program after a termination signal.
void close_all_files();

// Removes every side file of the Removed kind made and not yet removed or
// put in place. Safe in a signal handler.
void remove_side_files();
// From now on the side file stays whatever ends the process: a journal has
// come to need it.
void keep_side_file(const std::string& name);

// The file layer's own entries into the registers.
void note_open_descriptor(int fd);
void note_closed_descriptor(int fd);
void note_side_file(const std::string& name);

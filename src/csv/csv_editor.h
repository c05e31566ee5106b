// The editor a person has chosen, run on a file as crontab -e and git run
// it: $VISUAL, else $EDITOR, else vi, through the shell so that the
// command may carry arguments ("emacs -nw"), on the command's own
// terminal.
#pragma once

#include <string>

#include "base/status.h"

// The editor's command, as the environment names it.
std::string chosen_editor();

// Runs the editor command on the file and waits for it to end: Ok where it
// exited with status 0; a failure saying how it ended otherwise. While it
// runs, Ctrl-C and Ctrl-\ are the editor's alone, as in any editor they
// are keys.
Status run_editor(const std::string& editor, const std::string& file);

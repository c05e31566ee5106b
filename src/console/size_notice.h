// The notice shown on a terminal too small for the screens, laid out for
// whatever size it has.
#pragma once

#include <string>
#include <vector>

// The notice's lines for a terminal of cols x rows: wrapped at spaces, and
// cut at the last whole word that fits when the terminal is smaller still.
// Inside tmux it says that tmux's status line takes a row, and how to have
// it back.
std::vector<std::string> size_notice(int cols, int rows, bool in_tmux = false);

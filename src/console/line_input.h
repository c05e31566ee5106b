// The typed line behind the line answers, and what they take from it.
#pragma once

#include <optional>
#include <string>

#include "text/code_page.h"

// Reads a line at the cursor with echo; Backspace erases the last character.
// Characters are taken only while the cursor is left of column 79, so the
// echo never wraps. Enter moves the cursor to column 0 of the next row.
// Printable ASCII, and with a code page its characters too, each kept as
// its byte.
std::string read_line_text(const CodePage* code_page = nullptr);

// What the line answers take from a line, for callers and tests that want
// them directly.
std::string line_word(const std::string& line, size_t width);  // width 0: uncut
std::optional<long> line_number(const std::string& line);      // none: no digit

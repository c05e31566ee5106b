// The typed line behind read_line, and its scanf-style conversion.
#pragma once

#include <cstdarg>
#include <string>

// Reads a line at the cursor with echo; Backspace erases the last character.
// Characters are taken only while the cursor is left of column 79, so the
// echo never wraps. Enter moves the cursor to column 0 of the next row.
std::string read_line_text();

// Converts a line by one scanf-style conversion (see read_line).
int convert_line(const std::string& line, const char* format, va_list args);

// The conversions themselves, for callers and tests that want them directly.
std::string line_word(const std::string& line, size_t width);  // width 0: uncut
bool line_number(const std::string& line, long* value);        // false: no digit

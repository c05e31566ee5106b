// Letters written decomposed, a base and the marks after it, as some
// systems and input methods write them (u and U+0308 for ü), brought to
// their composed form through utf8proc (Unicode NFC); and the columns a
// character takes, from the same tables.
#pragma once

#include <string>

// A character that marks the one before it (accents and the like).
bool is_combining_mark(char32_t c);

// The characters in their composed form (NFC), and their decomposed one
// (NFD: a base and its marks in canonical order).
std::u32string composed(const std::u32string& characters);
std::u32string decomposed(const std::u32string& characters);

// The columns the character takes where it is shown, by Unicode's tables
// whatever the locale: 0 for a combining mark, 2 for a wide one.
int columns_of(char32_t c);

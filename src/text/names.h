// The one rule of names, databases' and fields' alike: what the menu keeps
// of a name typed. quartole-csv makes and matches names by it too, so that
// a name given on its command line or in a CSV header is the name the
// screen would have made of the same letters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The character a name keeps of a key or a byte: printable ASCII, a..z as
// A..Z. Any other is none: a name typed on the screen takes no such key,
// and quartole-csv leaves it out.
std::optional<char> name_character(int key);

// A database's name of the letters given: each as name_character keeps
// it, the rest left out (Straße is STRAE). Its length and the characters
// a file name cannot hold are the database layer's to judge.
std::string database_name_of(std::string_view letters);

// A field's name of a header, at most length characters: as a database's,
// but blanks first are left out, as the screen refuses them, and each run
// of blanks inside is one '_', since a stored name reads back only up to
// its first blank (Last Name is LAST_NAME).
std::string field_name_of(std::string_view header, size_t length);

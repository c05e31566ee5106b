// The field-definition file (NAME.FLD): a 16-bit little-endian count, one
// zero byte, then per field 15 bytes of space-padded name, a zero byte, two
// width characters ("5 ", "60", "07") and a zero byte.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/database.h"
#include "dbfile/file_io.h"

constexpr int DEFINITION_HEADER_SIZE = 3;
constexpr int DEFINITION_ENTRY_SIZE = 19;

// One entry exactly as it is stored.
struct StoredField {
  std::array<char, FIELD_NAME_LENGTH> name;  // padded with spaces
  std::array<char, 2> width;                 // digits as typed, a space after a single one
};

// The entry for a name (at most 15 characters, cut beyond) and the width's
// digits as typed (one or two).
StoredField stored_field(std::string_view name, std::string_view width_digits);

// The name a stored entry is read back as: up to its first blank or zero
// byte (a field defined as LAST NAME is LAST).
std::string name_as_read(std::string_view stored_name);

std::string encode_definition_file(const std::vector<StoredField>& fields);

// Loads a definition file's bytes by the reading rules: the fields, or,
// for a file that breaks the format (count outside 0..10, too short, a
// width outside 1..60), Invalid saying what is wrong. Never reads past 10
// entries.
Result<std::vector<FieldDef>> decode_definition_file(const std::string& bytes);

// What is odd about a definition file that loads: separator bytes that are
// not zero, bytes after its last entry, fields read back alike. A line each.
std::vector<std::string> definition_oddities(const std::string& bytes);

// Reads an open definition file whole and decodes it.
Result<std::vector<FieldDef>> read_definition_file(File& file);

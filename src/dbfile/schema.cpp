/*
 * Derives record layout and file names from shared globals. Offsets and lengths are summed from
 * the widths on each call, so they follow the current field_defs and field_count.
 */
#include "dbfile/schema.h"

#include <cstring>

FieldDef field_defs[MAX_FIELDS];
int16_t field_count = 0;
char db_name[DB_NAME_LENGTH + 1];

int record_length() {
  int length = 0;
  for (int k = 0; k < field_count; k++) length += field_defs[k].width;
  return length;
}

int field_offset(int k) {
  int offset = 0;
  // Widths 10, 20 and 5 put field 2 at 30.
  for (int i = 0; i < k; i++) offset += field_defs[i].width;
  return offset;
}

long record_count(long file_size, int length) {
  // The length test also prevents division by zero; 605 bytes at length 60 give 10.
  return (length <= 0 || file_size <= 0) ? 0 : file_size / length;
}

long record_offset(long n, int length) { return (n - 1) * length; }

bool lookup_field(const char* typed, int* offset, int* width) {
  for (int k = 0; k < field_count; k++) {
    size_t n = std::strlen(field_defs[k].name);
    // Only the stored name's length is compared: typed NAMES finds a field NAME, typed NAM does
    // not.
    if (std::strncmp(typed, field_defs[k].name, n) == 0) {
      *offset = field_offset(k);
      *width = field_defs[k].width;
      return true;
    }
  }
  return false;
}

std::string capitals(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

bool legal_database_name(const std::string& name) {
  // An empty name fails the second test too.
  return name.find('/') == std::string::npos && name.find_first_not_of('.') != std::string::npos;
}

std::string definition_file_name() { return std::string(db_name) + ".FLD"; }
std::string record_file_name() { return std::string(db_name) + ".DBS"; }

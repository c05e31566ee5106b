// The schema of the open database, shared by every screen, and the record
// arithmetic on it. Only open_database sets these globals.
#pragma once

#include <cstdint>
#include <string>

constexpr int MAX_FIELDS = 10;
constexpr int MAX_FIELD_WIDTH = 60;
constexpr int FIELD_NAME_LENGTH = 15;
constexpr int DB_NAME_LENGTH = 10;

struct FieldDef {
  char name[FIELD_NAME_LENGTH + 1];  // capitals, no trailing spaces
  int16_t width;                     // 1..60
};

extern FieldDef field_defs[MAX_FIELDS];
extern int16_t field_count;
extern char db_name[DB_NAME_LENGTH + 1];

// The sum of all field widths: 1..600, 0 for a database without fields.
int record_length();
// Where field k starts within a record.
int field_offset(int k);
// Records in a file of that many bytes; a stray partial record is not counted.
// Held in 32 bits or more: files beyond 32767 records are served whole.
long record_count(long file_size, int length);
// Where record number n (from 1) starts.
long record_offset(long n, int length);

// The field a typed name (already in capitals) designates: the first field,
// in definition order, whose whole stored name begins the typed name.
bool lookup_field(const char* typed, int* offset, int* width);

// A typed database name as the files are named: a..z in capitals.
std::string capitals(std::string name);

// Whether a typed database name keeps the database in the working
// directory: not one holding a '/', nor one made only of dots.
bool legal_database_name(const std::string& name);

// db_name followed by ".FLD" or ".DBS".
std::string definition_file_name();
std::string record_file_name();

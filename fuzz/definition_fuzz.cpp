// Any bytes as a definition file, and any file size against what it defines:
// nothing may crash, read past ten entries or load a field out of bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbfile/database.h"
#include "dbfile/definition_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Result<std::vector<FieldDef>> decoded = decode_definition_file(bytes);
  // A refused file says why.
  if (!decoded.is_ok()) {
    if (decoded.status().reason().empty()) std::abort();
    return 0;
  }
  const std::vector<FieldDef>& fields = *decoded;
  if (fields.size() > MAX_FIELDS) std::abort();
  for (const FieldDef& field : fields) {
    if (field.width < 1 || field.width > MAX_FIELD_WIDTH) std::abort();
    if (field.name.empty() || field.name.size() > FIELD_NAME_LENGTH) std::abort();
    if (field.name.find_first_of(std::string(" \0", 2)) != std::string::npos) std::abort();
  }
  const Database db("FUZZ", fields);

  // The record arithmetic on a file size taken from the tail of the input.
  const int length = db.record_length();
  if (length < 0 || length > MAX_FIELDS * MAX_FIELD_WIDTH) std::abort();
  long file_size = 0;
  if (size >= sizeof file_size)
    std::memcpy(&file_size, data + size - sizeof file_size, sizeof file_size);
  file_size &= 0xFFFFFFFFL;  // sizes are 32-bit values
  long records = record_count(file_size, length);
  if (records < 0 || (length > 0 && records * length > file_size)) std::abort();
  if (records > 0 && record_offset(records, length) + length > file_size) std::abort();
  for (int k = 0; k < db.field_count(); k++)
    if (db.field_offset(k) + db.field_defs()[k].width > length) std::abort();

  // Looking a name up finds a field whose whole name begins it, or none.
  const std::string typed = bytes.substr(0, 15);
  const int k = db.lookup_field(typed);
  if (k >= db.field_count() || (k >= 0 && typed.rfind(db.field_defs()[k].name, 0) != 0))
    std::abort();
  return 0;
}

// Any bytes as a definition file, and any file size against what it defines:
// nothing may crash, read past ten entries or load a field out of bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dbfile/definition_file.h"
#include "dbfile/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Exactly ten entries on the heap: a write past them is an overflow.
  std::unique_ptr<FieldDef[]> fields(new FieldDef[MAX_FIELDS]);
  int16_t count = -99;
  if (decode_definition_file(bytes, fields.get(), &count) != 0) {
    if (count != -99) std::abort();  // a refused file leaves the count alone
    return 0;
  }
  if (count < 0 || count > MAX_FIELDS) std::abort();
  for (int k = 0; k < count; k++) {
    if (fields[k].width < 1 || fields[k].width > MAX_FIELD_WIDTH) std::abort();
    if (std::memchr(fields[k].name, '\0', sizeof fields[k].name) == nullptr) std::abort();
    field_defs[k] = fields[k];
  }
  field_count = count;

  // The record arithmetic on a file size taken from the tail of the input.
  int length = record_length();
  if (length < 0 || length > MAX_FIELDS * MAX_FIELD_WIDTH) std::abort();
  long file_size = 0;
  if (size >= sizeof file_size)
    std::memcpy(&file_size, data + size - sizeof file_size, sizeof file_size);
  file_size &= 0xFFFFFFFFL;  // sizes are 32-bit values
  long records = record_count(file_size, length);
  if (records < 0 || (length > 0 && records * length > file_size)) std::abort();
  if (records > 0 && record_offset(records, length) + length > file_size) std::abort();
  for (int k = 0; k < count; k++)
    if (field_offset(k) + field_defs[k].width > length) std::abort();

  // Looking a name up never reads past it.
  int offset, width;
  std::string typed = bytes.substr(0, 15);
  lookup_field(typed.c_str(), &offset, &width);
  return 0;
}

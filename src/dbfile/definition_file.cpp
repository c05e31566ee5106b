#include "dbfile/definition_file.h"

#include <cstring>

std::string name_as_read(const char* stored_name) {
  int length = 0;
  while (length < FIELD_NAME_LENGTH && stored_name[length] != ' ' && stored_name[length] != '\0')
    length++;
  return std::string(stored_name, length);
}

int read_definition_file(File& file, FieldDef* fields, int16_t* count, std::string* why) {
  char buffer[DEFINITION_HEADER_SIZE + DEFINITION_ENTRY_SIZE * MAX_FIELDS];
  long n = file.read(buffer, sizeof buffer);
  if (n < 0) {
    if (why) *why = "cannot be read";
    return -1;
  }
  return decode_definition_file(std::string(buffer, n), fields, count, why);
}

std::string encode_definition_file(const StoredField* fields, int count) {
  std::string bytes;
  bytes.push_back(static_cast<char>(count & 0xFF));
  bytes.push_back(static_cast<char>((count >> 8) & 0xFF));
  bytes.push_back('\0');
  for (int i = 0; i < count; i++) {
    bytes.append(fields[i].name, FIELD_NAME_LENGTH);
    bytes.push_back('\0');
    bytes.append(fields[i].width, 2);
    bytes.push_back('\0');
  }
  return bytes;
}

int decode_definition_file(const std::string& bytes, FieldDef* fields, int16_t* count,
                           std::string* why) {
  auto refuse = [why](const std::string& reason) {
    if (why) *why = reason;
    return -1;
  };
  if (bytes.size() < DEFINITION_HEADER_SIZE) return refuse("shorter than its 3-byte header");
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  int16_t n = static_cast<int16_t>(byte(0) | (byte(1) << 8));
  if (n < 0 || n > MAX_FIELDS)
    return refuse("a field count of " + std::to_string(n) + ", not 0 to 10");
  if (bytes.size() < static_cast<size_t>(DEFINITION_HEADER_SIZE + DEFINITION_ENTRY_SIZE * n))
    return refuse(std::to_string(bytes.size()) + " bytes, too short for " + std::to_string(n) +
                  " fields");
  FieldDef loaded[MAX_FIELDS];
  for (int i = 0; i < n; i++) {
    const char* entry = bytes.data() + DEFINITION_HEADER_SIZE + DEFINITION_ENTRY_SIZE * i;
    std::string name = name_as_read(entry);
    if (name.empty()) return refuse("field " + std::to_string(i + 1) + " has no name");
    std::memcpy(loaded[i].name, name.c_str(), name.size() + 1);
    const char* w = entry + FIELD_NAME_LENGTH + 1;
    int p = 0, width = 0;
    while (p < 2 && w[p] == ' ') p++;
    for (; p < 2 && w[p] >= '0' && w[p] <= '9'; p++) width = width * 10 + (w[p] - '0');
    if (width < 1 || width > MAX_FIELD_WIDTH)
      return refuse("field " + name + " has a width outside 1 to 60");
    loaded[i].width = static_cast<int16_t>(width);
  }
  std::memcpy(fields, loaded, sizeof(FieldDef) * n);
  *count = n;
  return 0;
}

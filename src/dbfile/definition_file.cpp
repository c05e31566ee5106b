/*
 * Converts field definitions between their stored bytes and the fields a Database is built from.
 * Reading goes through decode_definition_file, which checks the count and the size before it
 * touches an entry, so the indexing after those checks stays within the bytes. The oddity report
 * decodes first and leans on the same checks. Encoding checks nothing: it writes the entries as
 * given, even ones decoding would refuse.
 */
#include "dbfile/definition_file.h"

#include <algorithm>

// Digits beyond the second are dropped, and no digits at all leave two blanks, which decode as
// width 0 and are refused.
StoredField stored_field(std::string_view name, std::string_view width_digits) {
  StoredField field;
  field.name.fill(' ');
  std::copy_n(name.begin(), std::min(name.size(), field.name.size()), field.name.begin());
  field.width = {width_digits.empty() ? ' ' : width_digits[0],
                 width_digits.size() > 1 ? width_digits[1] : ' '};
  return field;
}

std::string name_as_read(std::string_view stored_name) {
  stored_name = stored_name.substr(0, FIELD_NAME_LENGTH);
  // The length 2 is given because the literal holds a zero byte; without it the set would end
  // after the blank.
  return std::string(stored_name.substr(0, stored_name.find_first_of(std::string_view(" \0", 2))));
}

// Reads at most 193 bytes, the header and ten entries, so anything further in the file goes unseen
// here.
Result<std::vector<FieldDef>> read_definition_file(File& file) {
  std::string buffer(DEFINITION_HEADER_SIZE + DEFINITION_ENTRY_SIZE * MAX_FIELDS, '\0');
  Result<long> n = file.read(buffer.data(), static_cast<long>(buffer.size()));
  if (!n.is_ok()) return Status::invalid("cannot be read");
  buffer.resize(*n);
  return decode_definition_file(buffer);
}

std::string encode_definition_file(const std::vector<StoredField>& fields) {
  const size_t count = fields.size();
  std::string bytes;
  bytes.push_back(static_cast<char>(count & 0xFF));
  bytes.push_back(static_cast<char>((count >> 8) & 0xFF));
  bytes.push_back('\0');
  for (const StoredField& field : fields) {
    bytes.append(field.name.data(), field.name.size());
    bytes.push_back('\0');
    bytes.append(field.width.data(), field.width.size());
    bytes.push_back('\0');
  }
  return bytes;
}

Result<std::vector<FieldDef>> decode_definition_file(const std::string& bytes) {
  auto refuse = [](const std::string& reason) { return Status::invalid(reason); };
  if (bytes.size() < DEFINITION_HEADER_SIZE) return refuse("shorter than its 3-byte header");
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // The count is signed: bytes FF FF make -1 and are refused, while the message shows them as
  // 65535.
  const auto n = static_cast<int16_t>(byte(0) | (byte(1) << 8));
  if (n < 0 || n > MAX_FIELDS)
    return refuse("a field count of " + std::to_string(byte(0) | (byte(1) << 8)) + ", not 0 to 10");
  // Two fields need 3 + 2 * 19 = 41 bytes. Extra bytes are accepted.
  if (bytes.size() < DEFINITION_HEADER_SIZE + static_cast<size_t>(DEFINITION_ENTRY_SIZE) * n)
    return refuse(std::to_string(bytes.size()) + " bytes, too short for " + std::to_string(n) +
                  " fields");
  std::vector<FieldDef> loaded;
  for (int i = 0; i < n; i++) {
    const std::string_view entry =
        std::string_view(bytes).substr(DEFINITION_HEADER_SIZE + DEFINITION_ENTRY_SIZE * i);
    std::string name = name_as_read(entry);
    if (name.empty()) return refuse("field " + std::to_string(i + 1) + " has no name");
    const std::string_view w = entry.substr(FIELD_NAME_LENGTH + 1, 2);
    size_t p = 0;
    // Parsing stops at the first character that is no digit: "5 " gives 5, " 7" and "07" give 7,
    // and two blanks leave 0, which the range check refuses.
    int width = 0;
    while (p < 2 && w[p] == ' ') p++;
    for (; p < 2 && w[p] >= '0' && w[p] <= '9'; p++) width = width * 10 + (w[p] - '0');
    if (width < 1 || width > MAX_FIELD_WIDTH)
      return refuse("field " + name + " has a width outside 1 to 60");
    loaded.push_back({std::move(name), width});
  }
  return loaded;
}

std::vector<std::string> definition_oddities(const std::string& bytes) {
  std::vector<std::string> odd;
  Result<std::vector<FieldDef>> decoded = decode_definition_file(bytes);
  // An empty list therefore does not prove that the file loads; a caller has to decode it to know.
  if (!decoded.is_ok()) return odd;
  const std::vector<FieldDef>& fields = *decoded;
  auto byte_at = [&](size_t at, const std::string& what) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (b != 0)
      odd.push_back("byte " + std::to_string(at) + " (" + what + ") is " + std::to_string(b) +
                    ", not 0");
  };
  byte_at(2, "after the count");
  for (size_t k = 0; k < fields.size(); k++) {
    const size_t entry = DEFINITION_HEADER_SIZE + DEFINITION_ENTRY_SIZE * k;
    byte_at(entry + FIELD_NAME_LENGTH, "after the name of field " + std::to_string(k + 1));
    byte_at(entry + FIELD_NAME_LENGTH + 3, "after the width of field " + std::to_string(k + 1));
    // Each pair is reported once, under the later field. Of fields read alike, lookup_field only
    // ever finds the first.
    for (size_t j = 0; j < k; j++)
      if (fields[j].name == fields[k].name)
        odd.push_back("fields " + std::to_string(j + 1) + " and " + std::to_string(k + 1) +
                      " are both read as " + fields[k].name);
  }
  const size_t end = DEFINITION_HEADER_SIZE + DEFINITION_ENTRY_SIZE * fields.size();
  if (bytes.size() > end)
    odd.push_back(std::to_string(bytes.size() - end) + " bytes after the last field");
  return odd;
}

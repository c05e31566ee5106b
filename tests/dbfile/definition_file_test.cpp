/*
 * Checks the bytes of a definition file in both directions: stored fields encoded into a file, and
 * a file decoded into field definitions or refused. The layout is a 3-byte header that starts with
 * the field count, low byte first, then 19 bytes for each field. Most inputs are put together by
 * hand, with entry building single fields, so that decoding is also tested on bytes the encoder
 * did not write. The last test runs the decoder over a directory of sample files.
 */
#include "dbfile/definition_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {
// One field as stored: 15 bytes of name, a NUL, 2 of width, a NUL. The width text is passed on
// without a check here, which lets the tests below build entries such as "ab" or "00".
std::string entry(const char* name, const char* width) {
  StoredField f = stored_field(name, width);
  return std::string(f.name.data(), 15) + '\0' + std::string(f.width.data(), 2) + '\0';
}
}  // namespace

TEST(DefinitionFile, NameCityExampleBytes) {
  std::vector<StoredField> fields = {stored_field("NAME", "10"), stored_field("CITY", "5")};
  // The explicit lengths keep the NUL bytes, at which a plain literal would end. The total is 3 +
  // 2 * 19 = 41 bytes.
  std::string want = std::string("\x02\x00\x00", 3) + "NAME" + std::string(11, ' ') +
                     std::string(1, '\0') + "10" + std::string(1, '\0') + "CITY" +
                     std::string(11, ' ') + std::string(1, '\0') + "5 " + std::string(1, '\0');
  std::string bytes = encode_definition_file(fields);
  EXPECT_EQ(bytes.size(), 41u);
  EXPECT_EQ(bytes, want);

  Result<std::vector<FieldDef>> decoded = decode_definition_file(bytes);
  ASSERT_TRUE(decoded.is_ok());
  std::vector<FieldDef> defs = *decoded;
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0].name, "NAME");
  EXPECT_EQ(defs[0].width, 10);
  EXPECT_EQ(defs[1].name, "CITY");
  EXPECT_EQ(defs[1].width, 5);
}

TEST(DefinitionFile, ZeroAndTenFields) {
  // No fields is a valid file of just the header, and decodes to an empty list, not an error.
  EXPECT_EQ(encode_definition_file({}), std::string(3, '\0'));
  Result<std::vector<FieldDef>> none = decode_definition_file(std::string(3, '\0'));
  ASSERT_TRUE(none.is_ok());
  EXPECT_TRUE(none->empty());

  std::vector<StoredField> ten;
  for (int i = 0; i < 10; i++) ten.push_back(stored_field("F" + std::to_string(i), "60"));
  std::string bytes = encode_definition_file(ten);
  EXPECT_EQ(bytes.size(), 193u);
  Result<std::vector<FieldDef>> defs = decode_definition_file(bytes);
  ASSERT_TRUE(defs.is_ok());
  EXPECT_EQ(Database("TEN", *defs).record_length(), 600);
}

TEST(DefinitionFile, ReadingRules) {
  // A width may be padded with a space on either side or with a leading zero. A name ends at its
  // first space, and one that fills all 15 bytes is kept whole.
  std::string bytes = std::string("\x04\x00\x00", 3) + entry("CITY", "5 ") +
                      entry("ZIP CODE", "60") + entry("LAST NAME", "07") +
                      entry("ABCDEFGHIJKLMNO", " 9");
  Result<std::vector<FieldDef>> decoded = decode_definition_file(bytes);
  ASSERT_TRUE(decoded.is_ok());
  std::vector<FieldDef> defs = *decoded;
  ASSERT_EQ(defs.size(), 4u);
  EXPECT_EQ(defs[0].name, "CITY");
  EXPECT_EQ(defs[0].width, 5);
  EXPECT_EQ(defs[1].name, "ZIP");
  EXPECT_EQ(defs[1].width, 60);
  EXPECT_EQ(defs[2].name, "LAST");
  EXPECT_EQ(defs[2].width, 7);
  EXPECT_EQ(defs[3].name, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(defs[3].width, 9);
}

TEST(DefinitionFile, MalformedFilesAreRefusedWhole) {
  std::string one = entry("NAME", "10");
  // All eleven entries are present, so the file is refused for its count and not for being too
  // short.
  std::string eleven = std::string("\x0b\x00\x00", 3);
  for (int i = 0; i < 11; i++) eleven += entry(("F" + std::to_string(i)).c_str(), "5 ");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"count 11", eleven},
      {"count -1", std::string("\xff\xff\x00", 3) + one},
      {"count 65535 as a word", std::string("\xff\xff", 2)},
      {"short header", std::string("\x01", 1)},
      {"shorter than its count", std::string("\x02\x00\x00", 3) + one},
      {"width 00", std::string("\x01\x00\x00", 3) + entry("NAME", "00")},
      {"width ab", std::string("\x01\x00\x00", 3) + entry("NAME", "ab")},
      {"width 61", std::string("\x01\x00\x00", 3) + entry("NAME", "61")},
      {"empty name", std::string("\x01\x00\x00", 3) + entry("", "10")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_definition_file(c.bytes).status().code(), Status::Code::Invalid) << c.what;
  }
}

// The hand-made files of tests/data/fld (also the fuzzer's seed corpus):
// good_* load, bad_* are refused.
TEST(DefinitionFile, CorpusOfHandMadeFiles) {
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUARTOLE_TEST_DATA "/fld")) {
    std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses make this a variable; without them the line would declare a function.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Result<std::vector<FieldDef>> defs = decode_definition_file(bytes);
    // Any name that does not start with "good_" must be refused, so a new sample that should load
    // needs that prefix.
    EXPECT_EQ(defs.is_ok(), name.rfind("good_", 0) == 0) << name;
    if (defs.is_ok()) {
      EXPECT_LE(defs->size(), static_cast<size_t>(MAX_FIELDS)) << name;
    }
    seen++;
  }
  // Without this count, an empty directory would pass with nothing checked.
  EXPECT_GE(seen, 10);
}

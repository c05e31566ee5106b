#include "dbfile/definition_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "dbfile/schema.h"

namespace {
StoredField stored(const char* name, const char* width) {
  StoredField f;
  std::memset(f.name, ' ', sizeof f.name);
  std::memcpy(f.name, name, std::strlen(name));
  f.width[0] = width[0];
  f.width[1] = width[1];
  return f;
}

std::string entry(const char* name, const char* width) {
  StoredField f = stored(name, width);
  return std::string(f.name, 15) + '\0' + std::string(f.width, 2) + '\0';
}
}  // namespace

TEST(DefinitionFile, NameCityExampleBytes) {
  StoredField fields[] = {stored("NAME", "10"), stored("CITY", "5 ")};
  std::string want = std::string("\x02\x00\x00", 3) + "NAME" + std::string(11, ' ') +
                     std::string(1, '\0') + "10" + std::string(1, '\0') + "CITY" +
                     std::string(11, ' ') + std::string(1, '\0') + "5 " + std::string(1, '\0');
  std::string bytes = encode_definition_file(fields, 2);
  EXPECT_EQ(bytes.size(), 41u);
  EXPECT_EQ(bytes, want);

  FieldDef defs[MAX_FIELDS];
  int16_t count = -1;
  ASSERT_EQ(decode_definition_file(bytes, defs, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(defs[0].name, "NAME");
  EXPECT_EQ(defs[0].width, 10);
  EXPECT_STREQ(defs[1].name, "CITY");
  EXPECT_EQ(defs[1].width, 5);
}

TEST(DefinitionFile, ZeroAndTenFields) {
  EXPECT_EQ(encode_definition_file(nullptr, 0), std::string(3, '\0'));
  FieldDef defs[MAX_FIELDS];
  int16_t count = -1;
  ASSERT_EQ(decode_definition_file(std::string(3, '\0'), defs, &count), 0);
  EXPECT_EQ(count, 0);

  StoredField ten[10];
  for (int i = 0; i < 10; i++) ten[i] = stored(("F" + std::to_string(i)).c_str(), "60");
  std::string bytes = encode_definition_file(ten, 10);
  EXPECT_EQ(bytes.size(), 193u);
  ASSERT_EQ(decode_definition_file(bytes, field_defs, &field_count), 0);
  EXPECT_EQ(record_length(), 600);
  field_count = 0;
}

TEST(DefinitionFile, ReadingRules) {
  std::string bytes = std::string("\x04\x00\x00", 3) + entry("CITY", "5 ") +
                      entry("ZIP CODE", "60") + entry("LAST NAME", "07") +
                      entry("ABCDEFGHIJKLMNO", " 9");
  FieldDef defs[MAX_FIELDS];
  int16_t count = 0;
  ASSERT_EQ(decode_definition_file(bytes, defs, &count), 0);
  EXPECT_STREQ(defs[0].name, "CITY");
  EXPECT_EQ(defs[0].width, 5);
  EXPECT_STREQ(defs[1].name, "ZIP");
  EXPECT_EQ(defs[1].width, 60);
  EXPECT_STREQ(defs[2].name, "LAST");
  EXPECT_EQ(defs[2].width, 7);
  EXPECT_STREQ(defs[3].name, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(defs[3].width, 9);
}

TEST(DefinitionFile, MalformedFilesAreRefusedWhole) {
  std::string one = entry("NAME", "10");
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
    FieldDef defs[MAX_FIELDS] = {{"KEEP", 3}};
    int16_t count = 1;
    EXPECT_EQ(decode_definition_file(c.bytes, defs, &count), -1) << c.what;
    EXPECT_EQ(count, 1) << c.what;
    EXPECT_STREQ(defs[0].name, "KEEP") << c.what;
  }
}

TEST(Schema, RecordArithmetic) {
  EXPECT_EQ(record_count(31, 15), 2);
  EXPECT_EQ(record_count(40000, 100), 400);
  EXPECT_EQ(record_count(4000000, 100), 40000);
  EXPECT_EQ(record_count(100, 0), 0);
  EXPECT_EQ(record_offset(2, 15), 15);
  EXPECT_EQ(record_offset(40000, 600), 23999400);
}

TEST(Schema, LookupField) {
  struct Case {
    std::vector<std::pair<const char*, int>> fields;
    const char* typed;
    bool found;
    int offset;
  } cases[] = {
      {{{"NAME", 10}, {"CITY", 5}}, "CITY", true, 10},
      {{{"NAME", 10}, {"CITY", 5}}, "CITYX", true, 10},
      {{{"NAME", 10}, {"CITY", 5}}, "CIT", false, 0},
      {{{"A", 3}, {"AB", 4}}, "AB", true, 0},
      {{{"X", 2}, {"LAST", 8}}, "LAST", true, 2},
      {{{"X", 2}, {"LAST", 8}}, "LASTNAME", true, 2},
      {{{"NAME", 10}}, "", false, 0},
  };
  for (const Case& c : cases) {
    field_count = static_cast<int16_t>(c.fields.size());
    for (size_t i = 0; i < c.fields.size(); i++) {
      std::strcpy(field_defs[i].name, c.fields[i].first);
      field_defs[i].width = static_cast<int16_t>(c.fields[i].second);
    }
    int offset = -1, width = -1;
    EXPECT_EQ(lookup_field(c.typed, &offset, &width), c.found) << c.typed;
    if (c.found) {
      EXPECT_EQ(offset, c.offset) << c.typed;
    }
  }
  field_count = 0;
}

// The hand-made files of tests/data/fld (also the fuzzer's seed corpus):
// good_* load, bad_* are refused.
TEST(DefinitionFile, CorpusOfHandMadeFiles) {
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUARTOLE_TEST_DATA "/fld")) {
    std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FieldDef defs[MAX_FIELDS];
    int16_t count = -1;
    int result = decode_definition_file(bytes, defs, &count);
    EXPECT_EQ(result, name.rfind("good_", 0) == 0 ? 0 : -1) << name;
    if (result == 0) {
      EXPECT_LE(count, MAX_FIELDS) << name;
    }
    seen++;
  }
  EXPECT_GE(seen, 10);
}

/*
 * Checks which character set names are accepted as code pages, how bytes and characters map both
 * ways, and how the environment picks the default. The last test covers Charset, which also
 * handles multi-byte sets such as UTF-8 that CodePage refuses. The tests share no objects, but the
 * default test changes the process environment and leaves its variable unset.
 */
#include "text/code_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "text/charset.h"

TEST(CodePage, SingleByteSetsKeepingAsciiAreCodePages) {
  struct Case {
    const char* name;
    const char* why;  // empty: a code page
  } cases[] = {
      {"CP437", ""},
      {"CP850", ""},
      {"CP1252", ""},
      {"ISO-8859-15", ""},
      {"UTF-8", "UTF-8 is not a single-byte character set"},
      {"UTF-16", "UTF-16 is not a single-byte character set"},
      {"CP037", "CP037 does not keep ASCII below byte 128"},  // EBCDIC
      {"NO-SUCH-SET", "'NO-SUCH-SET' names no character set known here"},
      {"", "'' is not the name of a character set"},
      {"CP437 ", "'CP437 ' is not the name of a character set"},
  };
  for (const Case& c : cases) {
    Result<CodePage> page = CodePage::named(c.name);
    // An accepted page must also give an empty reason, so the one column states both outcome and
    // text.
    EXPECT_EQ(page.is_ok(), *c.why == '\0') << c.name;
    EXPECT_EQ(page.status().reason(), c.why) << c.name;
  }
}

TEST(CodePage, BytesAndCharactersBothWays) {
  const CodePage cp437 = *CodePage::named("CP437");
  const CodePage cp1252 = *CodePage::named("CP1252");
  struct Case {
    unsigned char byte;
    char32_t in_437, in_1252;
  } cases[] = {
      {'M', U'M', U'M'},  {0x81, U'ü', CodePage::NO_CHARACTER},  // CP1252 leaves 0x81 undefined
      {0x82, U'é', U'‚'}, {0xE9, U'Θ', U'é'},
      {0xC4, U'─', U'Ä'},                      // a box character in CP437
      {0x9A, U'Ü', U'š'}, {0x01, 0x01, 0x01},  // control bytes are themselves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(cp437.character(c.byte), c.in_437);
    EXPECT_EQ(cp1252.character(c.byte), c.in_1252);
    EXPECT_EQ(cp437.byte_of(c.in_437), c.byte);
    // 0x81 has no character in CP1252, so that row has nothing to turn back into a byte.
    if (c.in_1252 != CodePage::NO_CHARACTER) {
      EXPECT_EQ(cp1252.byte_of(c.in_1252), c.byte);
    }
  }
  EXPECT_FALSE(cp437.byte_of(U'ł'));
  EXPECT_FALSE(cp1252.byte_of(U'─'));
  EXPECT_EQ(CodePage::standard().name(), "CP437");
}

TEST(CodePage, TheDefaultIsTheEnvironmentsOrCp437) {
  // A value inherited from the shell would otherwise decide the first expectation.
  unsetenv("QUARTOLE_CODEPAGE");
  EXPECT_EQ(default_code_page()->name(), "CP437");
  setenv("QUARTOLE_CODEPAGE", "CP850", 1);
  EXPECT_EQ(default_code_page()->name(), "CP850");
  setenv("QUARTOLE_CODEPAGE", "UTF-8", 1);
  EXPECT_EQ(default_code_page().status().message(),
            "QUARTOLE_CODEPAGE: UTF-8 is not a single-byte character set");
  unsetenv("QUARTOLE_CODEPAGE");
}

TEST(Charset, EncodesAndDecodes) {
  const Charset utf8 = *Charset::named("UTF-8");
  EXPECT_EQ(utf8.encode(U'é'), "\xc3\xa9");
  std::u32string text;
  size_t at = 0;
  EXPECT_EQ(utf8.decode("Z\xc3\xbcrich", &text), Charset::Decoded::Text);
  EXPECT_EQ(text, U"Zürich");
  // 0xFF can begin no UTF-8 sequence; at is its offset, just past the two bytes of ab.
  EXPECT_EQ(utf8.decode("ab\xff", &text, &at), Charset::Decoded::Invalid);
  EXPECT_EQ(at, 2u);
  // 0xC3 opens a two-byte sequence, so the input is cut short rather than wrong, and at is where
  // that sequence starts.
  EXPECT_EQ(utf8.decode("ab\xc3", &text, &at), Charset::Decoded::Unfinished);
  EXPECT_EQ(at, 2u);
  const Charset latin1 = *Charset::named("ISO-8859-1");
  EXPECT_FALSE(latin1.encode(U'€'));
  EXPECT_TRUE(latin1.keeps_ascii());
  // UTF-16LE spends two bytes on each ASCII character: 'A' is 41 00.
  EXPECT_FALSE(Charset::named("UTF-16LE")->keeps_ascii());
  EXPECT_FALSE(Charset::named("NO-SUCH-SET").is_ok());
}

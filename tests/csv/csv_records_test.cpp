#include "csv/csv_records.h"

#include <gtest/gtest.h>

#include <random>

#include "csv/csv_common.h"
#include "dbfile/definition_file.h"
#include "support/test_support.h"

namespace {
Database name_and_city() { return Database("P", {{"NAME", 5}, {"CITY", 3}}); }
// The findings of a status, each ended by ';'.
std::string joined(const Status& status) {
  std::string out, reason = status.reason();
  for (size_t at = 0; !status.is_ok() && at <= reason.size();) {
    size_t end = reason.find('\n', at);
    if (end == std::string::npos) end = reason.size();
    out += reason.substr(at, end - at) + ";";
    at = end + 1;
  }
  return out;
}
}  // namespace

// One rule makes a field name of a header, for create and import alike:
// the letters the screen's Create keeps of the same typed (printable ASCII
// in capitals, nothing else, no blank first), each run of blanks inside
// one '_', 15 characters at most; what it makes reads back as itself.
TEST(CsvRecords, TheRuleThatMakesFieldNames) {
  struct Case {
    std::string header, name;
  } cases[] = {
      {"Last Name", "LAST_NAME"},
      {"First   Name", "FIRST_NAME"},
      {" lead", "LEAD"},
      {"trail ", "TRAIL"},
      {"zip-code", "ZIP-CODE"},
      {"Stra\xc3\x9f"
       "e",
       "STRAE"},  // as Create on the screen keeps Straße typed
      {"A\xc3\xb1o", "AO"},
      {"\xc3\xb1", ""},
      {std::string("a\0b", 3), "AB"},
      {"tab\there", "TAB_HERE"},
      {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNO"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_name_of(c.header, FIELD_NAME_LENGTH), c.name) << c.header;
    if (!c.name.empty()) {
      const StoredField stored = stored_field(c.name, "1");
      EXPECT_EQ(name_as_read({stored.name.data(), stored.name.size()}), c.name);
    }
  }
}

// A header names the field its name is, or the one the rule before made
// of it (STRA_E, _LEAD), so that databases made before still import.
TEST(CsvRecords, AHeaderNamesAFieldMadeByTheRuleBefore) {
  const Database db("DB", {{"STRA_E", 3}, {"_LEAD", 3}, {"AO", 2}});
  EXPECT_EQ(field_named_by(db,
                           "Stra\xc3\x9f"
                           "e"),
            0);
  EXPECT_EQ(field_named_by(db, " lead"), 1);
  EXPECT_EQ(field_named_by(db, "A\xc3\xb1o"), 2);
  EXPECT_EQ(field_named_by(db, "\xc3\xb1"), -1);
}

TEST(CsvRecords, HeaderNamesTheColumns) {
  const Database f = name_and_city();
  struct Case {
    std::vector<std::string> header;
    bool ignore_extra;
    std::vector<int> fields;
    const char* errors;
  } cases[] = {
      {{"name", "City"}, false, {0, 1}, ""},
      {{"CITY", "NAME"}, false, {1, 0}, ""},  // in another order
      {{"city"}, false, {1}, ""},             // NAME left blank
      {{"name", "zip"}, false, {0, -1}, "column 'zip': names no field;"},
      {{"name", "zip"}, true, {0, -1}, ""},
      {{"name", "NAME"}, false, {0, 0}, "column 'NAME': names field NAME again;"},
      {{"", "name"}, false, {-1, 0}, "column '': names no field;"},
      {{"na\x1b[2Jme", "city"}, false, {-1, 1}, "column 'na\\x1b[2Jme': names no field;"},
  };
  for (const Case& c : cases) {
    ColumnMap map;
    const Status errors = columns_from_header(f, c.header, c.ignore_extra, &map);
    EXPECT_EQ(errors.is_ok(), !*c.errors);
    EXPECT_EQ(map.field_of_column, c.fields);
    EXPECT_EQ(joined(errors), c.errors);
  }
}

TEST(CsvRecords, RowsBecomeRecordsOrErrors) {
  const Database f = name_and_city();
  ColumnMap in_order = columns_in_field_order(f);
  ColumnMap reversed;
  reversed.field_of_column = {1, 0};
  ColumnMap city_only;
  city_only.field_of_column = {1};
  struct Case {
    const ColumnMap& map;
    std::vector<std::string> row;
    std::string record;
    const char* errors;
    bool ragged = false;
  } cases[] = {
      {in_order, {"ann", "rom"}, "ann  rom", ""},
      {in_order, {"adams", "x"}, "adamsx  ", ""},  // exactly the width
      {in_order, {"adamsy", "x"}, "", "field NAME: 6 characters, width is 5;"},
      {in_order,
       {"a", "b", "c"},
       "",
       "3 values, 2 columns (--ragged takes one whose extra values are empty);"},
      {in_order, {"a"}, "", "1 value, 2 columns (--ragged takes a short row);"},
      // Ragged: a short row completed, a long one's empty values dropped,
      // and nothing else dropped.
      {in_order, {"a"}, "a       ", "", true},
      {in_order, {"a", "b", "", ""}, "a    b  ", "", true},
      {in_order,
       {"a", "b", "", "c"},
       "",
       "4 values, 2 columns, and a value past the columns;",
       true},
      // What export writes, import takes back: control bytes too.
      {in_order, {"a\nb", "x"}, "a\nb  x  ", ""},
      {in_order, {"a", std::string("\x00\t\x1a", 3)}, std::string("a    \x00\t\x1a", 8), ""},
      {reversed, {"rom", "ann"}, "ann  rom", ""},
      {city_only, {"rom"}, "     rom", ""},
      // UTF-8 text into CP437: one byte a character, counted as characters.
      {in_order, {" a", "\xc3\xa9t\xc3\xa9"}, " a   \x82t\x82", ""},
      {in_order, {"M\xc3\xbcll", "x"}, "M\x81ll x  ", ""},
      {in_order, {"M\xc3\xbcller", "x"}, "", "field NAME: 6 characters, width is 5;"},
      {in_order,
       {"\xe9t\xe9", "x"},
       "",
       "field NAME: not UTF-8 text (byte 0xE9; -e names the text's character set);"},
      // A byte that follows in UTF-8, with nothing to follow; the first and
      // the last byte that can never be UTF-8.
      {in_order,
       {"a\x80"
        "b",
        "x"},
       "",
       "field NAME: not UTF-8 text (byte 0x80; -e names the text's character set);"},
      {in_order,
       {"a\xc0\x80", "x"},
       "",
       "field NAME: not UTF-8 text (byte 0xC0; -e names the text's character set);"},
      {in_order,
       {"\xff", "x"},
       "",
       "field NAME: not UTF-8 text (byte 0xFF; -e names the text's character set);"},
      {in_order, {"\xc5\x82", "x"}, "", "field NAME: 'U+0142' is not in code page CP437;"},
  };
  const CsvEncoding utf8 = *CsvEncoding::named("UTF-8", f.code_page());
  for (const Case& c : cases) {
    std::string record;
    Status errors = row_fits({1, c.row, c.row.size()}, c.map.field_of_column.size(), c.ragged);
    if (errors.is_ok()) errors = row_to_record(f, utf8, c.map, c.row, &record);
    const bool made = errors.is_ok();
    EXPECT_EQ(made, !*c.errors) << c.errors;
    if (made) {
      EXPECT_EQ(record, c.record);
    }
    EXPECT_EQ(joined(errors), c.errors);
  }
  EXPECT_EQ(field_value(f, "ann  rom", 0), "ann");
  EXPECT_EQ(field_value(f, " a   x  ", 0), " a");
  EXPECT_EQ(field_value(f, " a   x  ", 1), "x");
}

// Every letter of a code page goes out as UTF-8 and comes back as its byte;
// a byte the code page leaves undefined cannot go out.
TEST(CsvEncoding, EveryCharacterOfTheCodePageBothWays) {
  for (const char* name : {"CP437", "CP850", "CP1252", "ISO-8859-15"}) {
    SCOPED_TRACE(name);
    const CodePage page = *CodePage::named(name);
    const CsvEncoding utf8 = *CsvEncoding::named("UTF-8", page);
    int defined = 0;
    for (int b = 128; b < 256; b++) {
      const std::string byte(1, static_cast<char>(b));
      std::string text, back;
      if (page.character(static_cast<unsigned char>(b)) == CodePage::NO_CHARACTER) {
        EXPECT_FALSE(utf8.to_text(byte, &text).is_ok()) << b;
        continue;
      }
      defined++;
      ASSERT_TRUE(utf8.to_text(byte, &text).is_ok()) << b;
      ASSERT_TRUE(utf8.to_record(text, &back).is_ok()) << b;
      EXPECT_EQ(back, byte);
    }
    EXPECT_GE(defined, 123);
  }
  const CsvEncoding cp1252 = *CsvEncoding::named("CP1252", *CodePage::named("CP437"));
  std::string text;
  EXPECT_TRUE(cp1252.to_text("\x81", &text).is_ok());  // ü
  EXPECT_EQ(text, "\xfc");
  EXPECT_EQ(cp1252.to_text("\xc4", &text).reason(),  // a box character
            "'U+2500' cannot be written in CP1252");
  EXPECT_EQ(CsvEncoding::named("UTF-16", CodePage::standard()).status().reason(),
            "UTF-16 does not write ASCII as ASCII, as CSV text must");
}

// Letters as their writers write them: a base letter and its combining
// marks are taken composed (NFC) where the code page has the letter, and a
// mark that still has no place is named with the letter it follows.
TEST(CsvEncoding, DecomposedLettersAreTakenComposed) {
  InLocale utf8_locale("C.UTF-8");
  const CsvEncoding cp437 = *CsvEncoding::named("UTF-8", *CodePage::named("CP437"));
  std::string bytes;
  ASSERT_TRUE(cp437.to_record("Mu\xcc\x88ller", &bytes).is_ok());  // u + U+0308
  EXPECT_EQ(bytes, "M\x81ller");
  const std::string ring_and_acute =
      "A\xcc\x8a"
      "e\xcc\x81";  // Å, é decomposed
  ASSERT_TRUE(cp437.to_record(ring_and_acute, &bytes).is_ok());
  EXPECT_EQ(bytes, "\x8f\x82");
  EXPECT_EQ(cp437.to_record("q\xcc\x88", &bytes).reason(),  // no such letter at all
            "'q\xcc\x88' (q + U+0308) is not in code page CP437");
  EXPECT_EQ(cp437.to_record("o\xcc\x8b", &bytes).reason(),  // ő, composed, but no such letter
            "'\xc5\x91' (o + U+030B) is not in code page CP437");
  EXPECT_EQ(cp437.to_record("\xc5\x82", &bytes).reason(), "'\xc5\x82' is not in code page CP437");
  // A code page that has the mark itself takes the letter and the mark as
  // they were written where it has no composed letter.
  const CsvEncoding cp1258 = *CsvEncoding::named("UTF-8", *CodePage::named("CP1258"));
  ASSERT_TRUE(cp1258.to_record("y\xcc\x81", &bytes).is_ok());
  EXPECT_EQ(bytes, "y\xec");
  // Only where it has the mark: CP1258 has no U+0308 of its own.
  EXPECT_FALSE(cp1258.to_record("q\xcc\x88", &bytes).is_ok());
  // A letter and two marks, neither of which makes a letter of the page
  // with it: the letter and both marks as they were written, not the first
  // mark taken into the letter and the second left alone.
  ASSERT_TRUE(cp1258.to_record("Ve\xcc\x81\xcc\xa3t", &bytes).is_ok());
  EXPECT_EQ(bytes, "Ve\xec\xf2t");
}

// UTF-8 is read directly, a lookup a character, where the general way (iconv
// and NFC, as every other set is read) would give the same: the two agree
// on values of every kind, the page's letters, marks composed or left,
// letters NFC changes, characters of no page, and bytes that are no UTF-8.
TEST(CsvEncoding, UTF8ReadDirectlyAsTheGeneralWayReadsIt) {
  InLocale utf8_locale("C.UTF-8");
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           " ",
                                           "\xc3\xbc",
                                           "\xc3\xa9",
                                           "\xc3\x85",
                                           "\xc3\x9f",
                                           "\xe2\x82\xac",  // ü é Å ß €
                                           "\xe2\x94\x80",
                                           "\xe2\x84\xab",  // ─, the Angstrom sign (NFC: Å)
                                           "\xcc\x88",
                                           "\xcc\x81",
                                           "\xcc\xa3",  // combining marks
                                           "\xc5\x82",
                                           "\xf0\x9f\x98\x80",  // ł, an emoji
                                           "\xc3",
                                           "\xe2\x82",
                                           "\xc0\xaf",
                                           "\xe0\x83\xa9",  // é in three bytes
                                           "\xe0\x9f\xbf",
                                           "\xed\xa0\x80",
                                           "\xed\xbf\xbf",
                                           "\xf4\x90\x80\x80",  // past U+10FFFF
                                           "\xff"};             // cut short, overlong, surrogate
  std::mt19937 rng(7);
  for (const char* page : {"CP437", "CP850", "CP1252", "CP1258", "CP866"}) {
    SCOPED_TRACE(page);
    const CodePage code_page = *CodePage::named(page);
    const CsvEncoding direct = *CsvEncoding::named("UTF-8", code_page);
    const CsvEncoding general = *CsvEncoding::named("ISO-10646/UTF8/", code_page);
    for (int n = 0; n < 20000; n++) {
      std::string value;
      for (int k = std::uniform_int_distribution<int>(1, 6)(rng); k > 0; k--)
        value += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
      std::string by_direct, by_general;
      const Status d = direct.to_record(value, &by_direct),
                   g = general.to_record(value, &by_general);
      ASSERT_EQ(d.is_ok(), g.is_ok()) << value << ": " << d.reason() << " / " << g.reason();
      if (d.is_ok()) {
        ASSERT_EQ(by_direct, by_general) << value;
      }
    }
  }
}

// A page whose marks are bytes of their own takes a letter it has only as
// a base and marks as those bytes, the base composed with what it can be,
// and gives the letter back composed.
TEST(CsvEncoding, ALetterThePageHasOnlyInPartIsStoredSo) {
  const CsvEncoding cp1258 = *CsvEncoding::named("UTF-8", *CodePage::named("CP1258"));
  std::string bytes, text;
  ASSERT_TRUE(cp1258.to_record("Vi\xe1\xbb\x87t", &bytes).is_ok());       // Việt, ệ composed
  EXPECT_EQ(bytes, "Vi\xea\xf2t");                                        // ê, then U+0323
  ASSERT_TRUE(cp1258.to_record("Vie\xcc\x82\xcc\xa3t", &bytes).is_ok());  // e, U+0302, U+0323
  EXPECT_EQ(bytes, "Vi\xea\xf2t");
  ASSERT_TRUE(cp1258.to_text(bytes, &text).is_ok());
  EXPECT_EQ(text, "Vi\xe1\xbb\x87t");
  // A letter the page has whole stays whole.
  ASSERT_TRUE(cp1258.to_record("\xc3\xaa", &bytes).is_ok());
  EXPECT_EQ(bytes, "\xea");
  EXPECT_FALSE(
      cp1258.to_record("\xe1\xbb\xa3x\xcc\x88\xcc\x88\xcc\x88\xcc\x88\xcc\x88", &bytes).is_ok());
}

#include "csv/csv_text.h"

#include <gtest/gtest.h>

namespace {
// Every row as "line:value|value|..." joined by newlines, or "error: ...".
std::string rows_of(const std::string& text, size_t piece = 1000, CsvDialect dialect = {}) {
  std::string out;
  CsvReader reader(
      [&](const CsvRow& row) {
        out += std::to_string(row.line) + ":";
        for (size_t i = 0; i < row.values.size(); i++) out += (i ? "|" : "") + row.values[i];
        // count takes in the values the row did not keep, so three dropped ones print as "|+3".
        if (row.count > row.values.size())
          out += "|+" + std::to_string(row.count - row.values.size());
        out += "\n";
      },
      dialect);
  // piece must be above zero or the loop never advances. An empty text is never fed, only
  // finished. A failure here or in finish drops the rows already gathered, so those cases expect
  // the error alone.
  for (size_t at = 0; at < text.size(); at += piece)
    if (Status fed = reader.feed(text.data() + at, std::min(piece, text.size() - at)); !fed.is_ok())
      return "error: " + fed.reason();
  if (Status ended = reader.finish(); !ended.is_ok()) return "error: " + ended.reason();
  return out;
}
}  // namespace

TEST(CsvReader, Table) {
  struct Case {
    const char* what;
    std::string text;
    std::string rows;
  } cases[] = {
      {"plain, LF", "a,b\nc,d\n", "1:a|b\n2:c|d\n"},
      {"CRLF", "a,b\r\nc,d\r\n", "1:a|b\n2:c|d\n"},
      {"quoted comma", "\"a,b\",c\n", "1:a,b|c\n"},
      {"doubled quotes", "\"say \"\"hi\"\"\",x\n", "1:say \"hi\"|x\n"},
      {"a byte-order mark", "\xEF\xBB\xBFname\nann\n", "1:name\n2:ann\n"},
      {"an empty last line", "a\nb\n\n", "1:a\n2:b\n"},
      {"empty lines, CRLF", "a,\r\n\r\n\r\nb\r\n", "1:a|\n4:b\n"},
      {"empty lines, LF", "\n\na\n\nb\n", "3:a\n5:b\n"},
      // Lines ended by a bare CR, as old Mac files have them, are lines.
      {"bare CR", "a,b\rc,d\r\re\r", "1:a|b\n2:c|d\n4:e\n"},
      {"bare CR, then CRLF and LF", "a\rb\r\nc\nd", "1:a\n2:b\n3:c\n4:d\n"},
      {"a bare CR in a quoted value", "\"x\ry\",z\rw\r", "1:x\ry|z\n3:w\n"},
      {"no final line end", "a\nb", "1:a\n2:b\n"},
      {"spaces kept", "  a , b \n", "1:  a | b \n"},
      {"empty values", "a,,\n", "1:a||\n"},
      {"an embedded line end", "\"two\nlines\",x\ny,z\n", "1:two\nlines|x\n3:y|z\n"},
      {"an embedded CRLF", "\"two\r\nlines\",x\r\ny,z\r\n", "1:two\r\nlines|x\n3:y|z\n"},
      {"one empty quoted value", "a\n\"\"\nb\n", "1:a\n2:\n3:b\n"},
      {"control bytes kept", std::string("a\x00\t\x1a,b\n", 7),
       std::string("1:a\x00\t\x1a|b\n", 9)},
      {"a quote inside a plain value", "a\"b,c\n",
       "error: 1: not CSV (a double quote inside a value that is not quoted, or one left open; "
       "--lazy-quotes takes a stray one as data)"},
      {"an unclosed quote", "x\n\"abc\n",
       "error: 2: not CSV (a double quote inside a value that is not quoted, or one left open; "
       "--lazy-quotes takes a stray one as data)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rows_of(c.text), c.rows);
    EXPECT_EQ(rows_of(c.text, 1), c.rows);  // fed a byte at a time
    // CSV that is right reads the same leniently, line numbers and all.
    if (c.rows.rfind("error:", 0) != 0) {
      EXPECT_EQ(rows_of(c.text, 1000, {.lazy_quotes = true}), c.rows);
      EXPECT_EQ(rows_of(c.text, 1, {.lazy_quotes = true}), c.rows);
    }
  }
}

// Asked for by name, a stray quote is data, as Python's csv reads it: one
// inside a value that is not quoted, and text after a closing one; a quote
// left open is still an error.
TEST(CsvReader, LazyQuotes) {
  const struct {
    std::string text, rows;
  } cases[] = {
      {"a\"b,c\n", "1:a\"b|c\n"},
      {"\"ab\"c,d\n", "1:abc|d\n"},
      {"x,5\" disk,y\n", "1:x|5\" disk|y\n"},
      {"\"fine\",\"also \"\"fine\"\"\"\n", "1:fine|also \"fine\"\n"},
      // A row that ends in an empty value ends there, and an empty line is
      // passed over.
      {"ann,\nbob,oslo\n", "1:ann|\n2:bob|oslo\n"},
      {"ann,\r\n\r\nbob,oslo\r\n", "1:ann|\n3:bob|oslo\n"},
      {"\"ann\",\n,\n", "1:ann|\n2:|\n"},
      // The last row ends with the text, a stray quote and all.
      {"a\"b,c", "1:a\"b|c\n"},
      {"x\n\"ab\"c", "1:x\n2:abc\n"},
      {"x\n\"abc\n", "error: 2: a double quote opens a value here that is never closed"},
      {"x\n\"ab\nc\nd,e\n", "error: 2: a double quote opens a value here that is never closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rows_of(c.text, 1000, {.lazy_quotes = true}), c.rows);
    EXPECT_EQ(rows_of(c.text, 1, {.lazy_quotes = true}), c.rows);
  }
}

// A leading space forces quotes but a trailing one does not, and bytes above 127 are written as
// they are.
TEST(CsvWriter, QuotesOnlyWhereItMust) {
  struct Case {
    std::string value, written;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" lead", "\" lead\""},
      {"trail ", "trail "},
      {"\xe9t\xe9", "\xe9t\xe9"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_csv_value(out, c.value.data(), c.value.size());
    EXPECT_EQ(out, c.written) << c.value;
  }
  std::string out;
  // Unquoted, the row would be an empty line, which the reader passes over; the pair of quotes
  // keeps it a row.
  append_csv_value(out, "", 0, ',', true);  // the one value of a row
  EXPECT_EQ(out, "\"\"");
  out.clear();
  append_csv_value(out, "a;b", 3, ';');
  EXPECT_EQ(out, "\"a;b\"");
}

// Another separator, and the limits that keep memory flat: a value past
// MAX_VALUE_BYTES stops the reading; values past MAX_ROW_VALUES are counted,
// not kept.
TEST(CsvReader, SeparatorsAndLimits) {
  EXPECT_EQ(rows_of("a;b\n\"c;d\";e\n", 1000, {.separator = ';'}), "1:a|b\n2:c;d|e\n");
  EXPECT_EQ(rows_of("a\tb\n", 1000, {.separator = '\t'}), "1:a|b\n");
  // The value spans 17 feeds of 65536 bytes and passes the limit only in the last, so its length
  // must be counted across feeds.
  EXPECT_EQ(rows_of("x\n" + std::string(MAX_VALUE_BYTES + 5000, 'v') + "\n", 65536),
            "error: 2: a value of more than 1048576 bytes");
  // 2 * MAX_ROW_VALUES separators make one value more than that. MAX_ROW_VALUES are kept, with one
  // bar fewer between them, which leaves MAX_ROW_VALUES + 1 counted only.
  std::string wide(2 * MAX_ROW_VALUES, ',');
  EXPECT_EQ(rows_of(wide + "\n"), "1:" + std::string(MAX_ROW_VALUES - 1, '|') + "|+" +
                                      std::to_string(MAX_ROW_VALUES + 1) + "\n");
}

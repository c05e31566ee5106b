#include "csv/csv_text.h"

#include <gtest/gtest.h>

namespace {
// Every row as "line:value|value|..." joined by newlines, or "error: ...".
std::string rows_of(const std::string& text, size_t piece = 1000) {
  std::string out;
  CsvReader reader([&](long line, const std::vector<std::string>& values) {
    out += std::to_string(line) + ":";
    for (size_t i = 0; i < values.size(); i++) out += (i ? "|" : "") + values[i];
    out += "\n";
  });
  for (size_t at = 0; at < text.size(); at += piece)
    if (!reader.feed(text.data() + at, std::min(piece, text.size() - at)))
      return "error: " + reader.error();
  if (!reader.finish()) return "error: " + reader.error();
  return out;
}
}  // namespace

TEST(CsvReader, Table) {
  struct Case {
    const char* what;
    std::string text;
    const char* rows;
  } cases[] = {
      {"plain, LF", "a,b\nc,d\n", "1:a|b\n2:c|d\n"},
      {"CRLF", "a,b\r\nc,d\r\n", "1:a|b\n2:c|d\n"},
      {"quoted comma", "\"a,b\",c\n", "1:a,b|c\n"},
      {"doubled quotes", "\"say \"\"hi\"\"\",x\n", "1:say \"hi\"|x\n"},
      {"a byte-order mark", "\xEF\xBB\xBFname\nann\n", "1:name\n2:ann\n"},
      {"an empty last line", "a\nb\n\n", "1:a\n2:b\n"},
      {"no final line end", "a\nb", "1:a\n2:b\n"},
      {"spaces kept", "  a , b \n", "1:  a | b \n"},
      {"empty values", "a,,\n", "1:a||\n"},
      {"an embedded line end", "\"two\nlines\",x\ny,z\n", "1:two\nlines|x\n3:y|z\n"},
      {"an embedded CRLF", "\"two\r\nlines\",x\r\ny,z\r\n", "1:two\r\nlines|x\n3:y|z\n"},
      {"a quote inside a plain value", "a\"b,c\n",
       "error: line 1: not CSV (error parsing data while strict checking enabled)"},
      {"an unclosed quote", "\"abc\n",
       "error: line 1: not CSV (error parsing data while strict checking enabled)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rows_of(c.text), c.rows);
    EXPECT_EQ(rows_of(c.text, 1), c.rows);  // fed a byte at a time
  }
}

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
}

// CSV text as RFC 4180 has it, both ways: rows read with libcsv in its strict
// mode, values written with the quoting the RFC asks for and no more. The
// separator is a comma unless another is named.
#pragma once

#include <csv.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"

// No field holds more than 60 characters and no name more than 15, but a
// column that is skipped may hold more: a value is kept up to this many
// bytes, so that memory stays flat whatever the text holds, and one longer
// stops the reading.
constexpr size_t MAX_VALUE_BYTES = 1 << 20;
// Values of a row kept; the rest are only counted.
constexpr size_t MAX_ROW_VALUES = 1000;

// Appends one value, quoted only where it must be: the separator, a double
// quote, CR or LF in it, or a leading space (which unquoted readers drop);
// and, where asked, an empty value (the one value of a row, which would
// otherwise be an empty line).
void append_csv_value(std::string& out, const char* value, size_t size, char separator = ',',
                      bool quote_empty = false);

// A row as the reader gives it.
struct CsvRow {
  long line;                               // the line it begins on
  const std::vector<std::string>& values;  // the first MAX_ROW_VALUES
  size_t count;                            // all of its values
  bool beyond_empty = true;                // those past MAX_ROW_VALUES all empty
};

// How the text is read: its separator, and whether a stray quote (inside a
// value that is not quoted, or after a closing one) is data, as Python's
// csv and Miller's --lazy-quotes take it, rather than an error.
struct CsvDialect {
  char separator = ',';
  bool lazy_quotes = false;
};

// Reads CSV text fed in pieces of any size. Each row comes to the callback;
// lines with no fields at all are passed over. A UTF-8 byte-order mark at
// the start is skipped. Values keep their spaces.
class CsvReader {
 public:
  using Row = std::function<void(const CsvRow& row)>;
  explicit CsvReader(Row on_row, CsvDialect dialect = {});
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Invalid once the text is not CSV, saying where and why, as "LINE: why".
  Status feed(const char* data, size_t size);
  // The end of the text: the last row, if it had no line end. Invalid as feed.
  Status finish();
  // The line the text has reached, from 1.
  long line() const { return line_; }

 private:
  static void on_value(void* value, size_t size, void* reader);
  static void on_row_end(int terminator, void* reader);
  Status failed(int status) const;
  Status value_too_long() const;
  // The text as Python's csv reads it where libcsv's strict mode would
  // refuse a stray quote (--lazy-quotes): RFC 4180, and a quote inside a
  // value that is not quoted, or after a closing one, taken as data.
  Status parse_lazily(const char* data, size_t size);
  Status finish_lazily();
  void lazy_value();

  csv_parser parser_;
  const bool lazy_;
  enum class Lazy {
    FieldStart,
    Plain,
    Quoted,
    QuoteInQuoted,
    AfterCR
  } lazy_state_ = Lazy::FieldStart;
  std::string lazy_value_;
  bool lazy_in_row_ = false;
  long quote_line_ = 0;  // where the quoted value read leniently began
  Row on_row_;
  std::vector<std::string> values_;
  size_t count_ = 0;
  long line_ = 1, row_line_ = 1;
  bool beyond_empty_ = true;  // of the row's values past MAX_ROW_VALUES
  // The last row ended at a CR, nothing read since: an LF now ends no line.
  bool after_cr_ = false;
  size_t bom_seen_ = 0;
  bool started_ = false;
};

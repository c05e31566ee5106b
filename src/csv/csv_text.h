// CSV text as RFC 4180 has it, both ways: rows read with libcsv in its strict
// mode, values written with the quoting the RFC asks for and no more.
#pragma once

#include <csv.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Appends one value, quoted only where it must be: a comma, a double quote,
// CR or LF in it, or a leading space (which unquoted readers drop).
void append_csv_value(std::string& out, const char* value, size_t size);

// Reads CSV text fed in pieces of any size. Each row comes to the callback
// with the number of the line it begins on; lines with no fields at all are
// passed over. A UTF-8 byte-order mark at the start is skipped. Values keep
// their spaces.
class CsvReader {
 public:
  using Row = std::function<void(long line, const std::vector<std::string>& values)>;
  explicit CsvReader(Row on_row);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // False once the text is not CSV; error() then says where and why.
  bool feed(const char* data, size_t size);
  // The end of the text: the last row, if it had no line end. False as feed.
  bool finish();
  const std::string& error() const { return error_; }

 private:
  static void on_value(void* value, size_t size, void* reader);
  static void on_row_end(int terminator, void* reader);
  bool failed(int status);

  csv_parser parser_;
  Row on_row_;
  std::vector<std::string> values_;
  long line_ = 1, row_line_ = 1;
  size_t bom_seen_ = 0;
  bool started_ = false;
  std::string error_;
};

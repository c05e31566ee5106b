// What the record values and the heading of a report are on paper: their
// stored bytes, the byte stream of the format's era; or, where
// QUARTOLE_PRINTER_CHARSET names a character set (UTF-8 for a CUPS text
// queue), their characters in that set, '?' for any it lacks. Either way a
// stored byte stays one column.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "text/code_page.h"

class PrinterText {
 public:
  // The stored bytes as they are.
  PrinterText() = default;
  // As the environment says, for a database of this code page.
  static PrinterText for_code_page(const CodePage& code_page);

  void append(std::string& out, const char* bytes, size_t n) const {
    if (!table_) {
      out.append(bytes, n);
      return;
    }
    for (size_t i = 0; i < n; i++) out += (*table_)[static_cast<unsigned char>(bytes[i])];
  }
  // True when every byte is written as itself.
  bool identity() const { return !table_; }
  void append(std::string& out, const std::string& bytes) const {
    append(out, bytes.data(), bytes.size());
  }

 private:
  // What each byte is written as; none: the byte itself.
  std::shared_ptr<const std::array<std::string, 256>> table_;
};

// What the record values and the heading of a report are on paper: their
// stored bytes, the byte stream of the format's era; or, where
// QUARTOLE_PRINTER_CHARSET names a character set (UTF-8 for a CUPS text
// queue), their characters in that set, '?' for any it lacks. Either way a
// stored byte stays one column: a letter stored with its marks after it (as
// CP1258 stores ệ, ê and U+0323) is the one letter in its base's column and
// a blank in each mark's, as on the screen.
#pragma once

#include <array>
#include <bitset>
#include <memory>
#include <string>

#include "text/charset.h"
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
    for (size_t i = 0; i < n;) {
      if (i + 1 < n && table_->marks[static_cast<unsigned char>(bytes[i + 1])]) {
        i += append_letter(out, bytes + i, n - i);
        continue;
      }
      out += table_->bytes[static_cast<unsigned char>(bytes[i++])];
    }
  }
  // True when every byte is written as itself.
  bool identity() const { return !table_; }
  void append(std::string& out, const std::string& bytes) const {
    append(out, bytes.data(), bytes.size());
  }

 private:
  struct Table {
    std::array<std::string, 256> bytes;  // what each byte is written as
    std::bitset<256> marks;              // the bytes that are combining marks
    CodePage code_page;
    Charset charset;
  };
  // The letter at bytes[0] and the marks after it, composed where the set
  // has the letter, else byte by byte: the bytes written.
  size_t append_letter(std::string& out, const char* bytes, size_t n) const;

  // None: every byte itself.
  std::shared_ptr<const Table> table_;
};

// CSV text in its character set (UTF-8 unless --encoding says otherwise)
// against a database's code page: a value becomes the bytes of a record,
// and a field's bytes become a value, one character for one byte.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "text/charset.h"
#include "text/code_page.h"

// Whether the set is one of UTF-16 and UTF-32 (either byte order), which
// CSV text is read in by converting it to UTF-8 first: they write no ASCII
// as ASCII, but every character of them is a character of UTF-8.
bool is_wide_unicode(const std::string& charset);

// The characters as UTF-8.
std::string utf8_of(const std::u32string& characters);

class CsvEncoding {
 public:
  // Invalid when the name is no character set CSV text can be in: one
  // iconv knows that writes ASCII as ASCII.
  static Result<CsvEncoding> named(const std::string& charset, const CodePage& code_page);

  const std::string& name() const { return charset_->name(); }
  bool is_utf8() const { return utf8_; }
  const CodePage& code_page() const { return code_page_; }

  // The record's bytes for a value of the text into *bytes: Invalid, saying
  // so, for text that is not of the set, or a character the code page lacks.
  Status to_record(std::string_view value, std::string* bytes) const;

  // The value of the text for a field's bytes into *value: Invalid, saying
  // so, for a byte the code page does not define, or a character the set
  // lacks.
  Status to_text(std::string_view bytes, std::string* value) const;

 private:
  // UTF-8 decoded here, each character one lookup, as nearly every value
  // goes: whether the value went so. One that cannot (a combining mark, a
  // character the page lacks or one NFC would change, bytes that are not
  // UTF-8) goes the general way, which says what is wrong with it.
  bool to_record_directly(std::string_view value, std::string* bytes) const;
  // The page's byte for a character taken directly; 0 for none.
  unsigned char direct_byte(char32_t c) const;

  CsvEncoding(Charset charset, CodePage code_page)
      : charset_(std::move(charset)), code_page_(std::move(code_page)) {}

  std::optional<Charset> charset_;
  CodePage code_page_;
  // The bytes from 128 up as text; none where that cannot be.
  std::array<std::optional<std::string>, 128> high_;
  // For UTF-8 text: the page's characters that go directly to their byte,
  // those composed as they stand and no combining mark: below U+0800 by
  // the code point (0: none), above it in order.
  bool utf8_ = false;
  // The page's bytes that are combining marks (CP1258's): a value holding
  // one is written composed in UTF-8.
  std::array<bool, 128> mark_bytes_{};
  bool has_marks_ = false;
  std::array<unsigned char, 0x800> low_bytes_{};
  std::vector<std::pair<char32_t, unsigned char>> high_bytes_;
};

// Characters to and from the bytes of a character set, any that the C
// library's iconv knows: for the terminal's text, the printer's and CSV's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"

// The character's UTF-8 bytes after out.
void append_utf8(std::string& out, char32_t c);

class Charset {
 public:
  // The set iconv knows by the name: Invalid when it knows none.
  static Result<Charset> named(const std::string& name);

  const std::string& name() const { return name_; }

  // The character's bytes in the set; none where the set lacks it.
  std::optional<std::string> encode(char32_t c) const;

  enum class Decoded { Text, Invalid, Unfinished };
  // The characters the bytes are: Text; Invalid at a byte that is none of
  // the set's, Unfinished when they end inside a character. *at: where the
  // bad sequence begins.
  Decoded decode(std::string_view bytes, std::u32string* characters, size_t* at = nullptr) const;

  // Whether the set writes every ASCII character as its own byte, as CSV
  // text, the printer and the screens' own texts need.
  bool keeps_ascii() const;

 private:
  struct Converters;
  std::string name_;
  std::shared_ptr<Converters> converters_;  // the two iconv descriptors, closed by the last copy
};

// A database's code page: the single-byte character set whose characters
// the bytes of its records are. Bytes below 128 are ASCII in every code
// page; from 128 up each byte is the character the code page names, or none
// where it leaves the byte undefined. Built from the C library's iconv, so
// that every character set it knows can be named.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/status.h"

constexpr const char* DEFAULT_CODE_PAGE = "CP437";

class CodePage {
 public:
  // ASCII alone: every byte from 128 up undefined.
  CodePage() {
    characters_.fill(NO_CHARACTER);
    for (int b = 0; b < 128; b++) characters_[b] = b;
  }
  // CP437, the code page of the format's own era.
  static const CodePage& standard();

  // The code page iconv knows by this name: Invalid, saying so, when it
  // names no character set, or one that is not a single-byte set keeping
  // ASCII below 128.
  static Result<CodePage> named(const std::string& name);

  const std::string& name() const { return name_; }
  // The character the byte is (its Unicode code point), or NO_CHARACTER.
  char32_t character(unsigned char byte) const { return characters_[byte]; }
  // The byte that is the character, or none.
  std::optional<unsigned char> byte_of(char32_t character) const;
  // The bytes of every one of the characters, where the page has them all.
  std::optional<std::string> bytes_of(const std::u32string& characters) const;
  // A letter and the marks written after it (u and U+0308, or ü), as the
  // page stores it: the composed letter where the page has it, else as
  // written where it has each mark; else, in a page whose marks are bytes
  // of their own (CP1258), the base composed with as many of its marks as
  // the page has a letter for and the rest as the page's marks (ệ is ê and
  // U+0323 there, as glibc's converter writes it). None where the page
  // cannot store it.
  std::optional<std::string> bytes_of_letter(const std::u32string& written) const;
  // How many of the n stored bytes from bytes[0] are one letter: the byte
  // and the combining marks stored after it; 1 at least.
  size_t letter_length(const char* bytes, size_t n) const;
  // The one character that a base and the marks stored after it make
  // composed (ê and U+0323: ệ); none where they make no one character.
  std::optional<char32_t> composed_letter(const char* bytes, size_t n) const;

  static constexpr char32_t NO_CHARACTER = 0xFFFFFFFF;

 private:
  std::string name_;
  std::array<char32_t, 256> characters_;
  // (character, byte) for the bytes from 128 up, by character.
  std::array<std::pair<char32_t, unsigned char>, 128> bytes_{};
  int defined_ = 0;  // entries of bytes_ in use
};

// The environment variable that names the code page of a database that
// names none.
constexpr const char* CODE_PAGE_VARIABLE = "QUARTOLE_CODEPAGE";

// The code page of a database that names none: the one the environment
// variable QUARTOLE_CODEPAGE names, or CP437 where it is not set. Invalid
// when the variable names no single-byte character set, said of the
// variable as of a file.
Result<CodePage> default_code_page();

// The code page QUARTOLE_CODEPAGE chooses for a database made anew, or none
// where it is not set; Invalid where it names no code page.
Result<std::optional<CodePage>> code_page_chosen_by_environment();

// A control character: C0, DEL or C1.
constexpr bool is_control_character(char32_t c) { return c < 32 || (c >= 127 && c < 160); }

/*
 * Composes, decomposes and measures characters with utf8proc, which maps UTF-8, so both
 * conversions share one helper that encodes the code points, maps the bytes and decodes them
 * again.
 */
#include "text/composition.h"

#include <utf8proc.h>

#include <cstdlib>
#include <string>

bool is_combining_mark(char32_t c) {
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC ||
         category == UTF8PROC_CATEGORY_ME;
}

// The characters mapped by utf8proc as the options say; as they are where
// it cannot.
static std::u32string mapped(const std::u32string& characters, utf8proc_option_t options) {
  std::string utf8;
  for (char32_t c : characters) {
    utf8proc_uint8_t encoded[4];
    const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), encoded);
    // n is 0 for a value past U+10FFFF, so such a character adds no bytes and drops out of a
    // mapped result.
    utf8.append(reinterpret_cast<const char*>(encoded), n);
  }
  utf8proc_uint8_t* nfc = nullptr;
  const utf8proc_ssize_t size =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                   static_cast<utf8proc_ssize_t>(utf8.size()), &nfc, options);
  // On failure, as for a surrogate, utf8proc leaves nfc null, so there is nothing to free.
  if (size < 0) return characters;
  std::u32string out;
  for (utf8proc_ssize_t at = 0; at < size;) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(nfc + at, size - at, &c);
    if (n <= 0) break;
    out.push_back(static_cast<char32_t>(c));
    at += n;
  }
  std::free(nfc);
  return out;
}

// u and U+0308 go in as 75 CC 88 and come out as C3 BC, the one character U+00FC.
std::u32string composed(const std::u32string& characters) {
  return mapped(characters, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
}

std::u32string decomposed(const std::u32string& characters) {
  return mapped(characters, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
}

int columns_of(char32_t c) { return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)); }

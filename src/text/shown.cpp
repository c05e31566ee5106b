#include "text/shown.h"

#include <climits>
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "text/code_page.h"

std::string shown_in_locale(char32_t c) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const auto w = static_cast<wchar_t>(c);
  if (!is_control_character(c) && c <= 0x10FFFF && std::iswprint(w)) {
    size_t n = std::wcrtomb(bytes, w, &state);
    if (n != static_cast<size_t>(-1)) return std::string(bytes, n);
  }
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

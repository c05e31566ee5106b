/*
 * Turns characters, file bytes and counts into text for messages, asking the C library's current
 * locale what is printable.
 */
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
  // The range check keeps values such as NO_CHARACTER from iswprint; that one comes out as
  // U+FFFFFFFF, which fits in code.
  if (!is_control_character(c) && c <= 0x10FFFF && std::iswprint(w)) {
    size_t n = std::wcrtomb(bytes, w, &state);
    if (n != static_cast<size_t>(-1)) return std::string(bytes, n);
  }
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

std::string escaped(std::string_view bytes) {
  std::string out;
  for (size_t at = 0; at < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (b == '\\') {
      out += "\\\\";
      at++;
      continue;
    }
    if (b >= 32 && b < 127) {
      out += static_cast<char>(b);
      at++;
      continue;
    }
    // A character of the locale's set, whole, printable and taking room,
    // stays: one of no width (a mark, a direction override) could change
    // how the rest of the message reads.
    std::mbstate_t state{};
    wchar_t wc = 0;
    // ASCII controls skip decoding with n at 0; the state is new each time, so a failed decode
    // cannot affect the next.
    size_t n = b >= 128 ? std::mbrtowc(&wc, bytes.data() + at, bytes.size() - at, &state) : 0;
    if (n != 0 && n != static_cast<size_t>(-1) && n != static_cast<size_t>(-2) &&
        !is_control_character(static_cast<char32_t>(wc)) && std::iswprint(wc) && wcwidth(wc) > 0) {
      out.append(bytes.data() + at, n);
      at += n;
      continue;
    }
    // Only the first byte of a refused character is escaped, then the next is tried afresh: in
    // UTF-8, U+0301 gives \xcc\x81.
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02x", b);
    out += code;
    at++;
  }
  return out;
}

std::string counted(long n, const std::string& noun) {
  // 0 takes the plural too, as in "0 values".
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

void controls_as_question_marks(std::string& text, bool utf8) {
  for (size_t i = 0; i < text.size(); i++) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\t') || b == 0x7F) {
      text[i] = '?';
    } else if (utf8 && b == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // Two bytes become one, so C2 85 leaves a single '?' and the loop goes on at the byte after
      // the pair.
      text.replace(i, 2, "?");  // U+0080 to U+009F
    }
  }
}

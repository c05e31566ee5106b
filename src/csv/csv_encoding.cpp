#include "csv/csv_encoding.h"

#include <algorithm>
#include <cstdio>

#include "text/shown.h"

std::optional<CsvEncoding> CsvEncoding::named(const std::string& charset, const CodePage& code_page,
                                              std::string* why) {
  std::optional<Charset> set = Charset::named(charset, why);
  if (!set) return std::nullopt;
  if (!set->keeps_ascii()) {
    if (why) *why = charset + " does not write ASCII as ASCII, as CSV text must";
    return std::nullopt;
  }
  CsvEncoding encoding(std::move(*set), code_page);
  for (int b = 128; b < 256; b++) {
    const char32_t c = code_page.character(static_cast<unsigned char>(b));
    if (c != CodePage::NO_CHARACTER) encoding.high_[b - 128] = encoding.charset_->encode(c);
  }
  return encoding;
}

static bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 128; });
}

bool CsvEncoding::to_record(std::string_view value, std::string* bytes, std::string* why) const {
  if (is_ascii(value)) {
    bytes->assign(value);
    return true;
  }
  std::u32string characters;
  size_t at = 0;
  if (charset_->decode(value, &characters, &at) != Charset::Decoded::Text) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(value[at]));
    *why = std::string("not ") + name() + " text (byte " + byte + ")";
    return false;
  }
  bytes->clear();
  for (char32_t c : characters) {
    std::optional<unsigned char> byte = code_page_.byte_of(c);
    if (!byte) {
      *why = "'" + shown_in_locale(c) + "' is not in code page " + code_page_.name();
      return false;
    }
    bytes->push_back(static_cast<char>(*byte));
  }
  return true;
}

bool CsvEncoding::to_text(std::string_view bytes, std::string* value, std::string* why) const {
  value->clear();
  for (char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    if (u < 128) {
      *value += b;
      continue;
    }
    if (const std::optional<std::string>& text = high_[u - 128]) {
      *value += *text;
      continue;
    }
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", u);
    const char32_t c = code_page_.character(u);
    *why = c == CodePage::NO_CHARACTER
               ? std::string("byte ") + byte + " is no character of code page " + code_page_.name()
               : "'" + shown_in_locale(c) + "' cannot be written in " + name();
    return false;
  }
  return true;
}

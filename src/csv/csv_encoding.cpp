#include "csv/csv_encoding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "text/composition.h"
#include "text/shown.h"

Result<CsvEncoding> CsvEncoding::named(const std::string& charset, const CodePage& code_page) {
  Result<Charset> set = Charset::named(charset);
  if (!set.is_ok()) return set.status();
  if (!set->keeps_ascii())
    return Status::invalid(charset + " does not write ASCII as ASCII, as CSV text must");
  CsvEncoding encoding(std::move(*set), code_page);
  for (int b = 128; b < 256; b++) {
    const char32_t c = code_page.character(static_cast<unsigned char>(b));
    if (c != CodePage::NO_CHARACTER) encoding.high_[b - 128] = encoding.charset_->encode(c);
  }
  return encoding;
}

// A letter and its marks as written: "u + U+0308".
static std::string spelled(const std::u32string& written) {
  std::string text = shown_in_locale(written[0]);
  for (size_t k = 1; k < written.size(); k++) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(written[k]));
    text += std::string(" + ") + code;
  }
  return text;
}

static bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 128; });
}

Status CsvEncoding::to_record(std::string_view value, std::string* bytes) const {
  if (is_ascii(value)) {
    bytes->assign(value);
    return {};
  }
  std::u32string characters;
  size_t at = 0;
  if (charset_->decode(value, &characters, &at) != Charset::Decoded::Text) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(value[at]));
    return Status::invalid(std::string("not ") + name() + " text (byte " + byte + ")");
  }
  bytes->clear();
  // A letter and the marks that follow it, as some systems write ü (u and
  // U+0308), are taken composed where the code page has the letter.
  for (size_t at = 0; at < characters.size();) {
    size_t end = at + 1;
    while (end < characters.size() && is_combining_mark(characters[end])) end++;
    const std::u32string written = characters.substr(at, end - at);
    const std::u32string letters = composed(written);
    // The composed letter, else the letter and marks as written, where the
    // code page has the mark itself.
    std::optional<std::string> cluster = in_code_page(letters);
    if (!cluster) cluster = in_code_page(written);
    if (!cluster) {
      std::string shown = "'";
      for (char32_t l : letters) shown += shown_in_locale(l);
      shown += "'";
      if (written.size() > 1) shown += " (" + spelled(written) + ")";
      return Status::invalid(shown + " is not in code page " + code_page_.name());
    }
    *bytes += *cluster;
    at = end;
  }
  return {};
}

std::optional<std::string> CsvEncoding::in_code_page(const std::u32string& characters) const {
  std::string bytes;
  for (char32_t c : characters) {
    std::optional<unsigned char> byte = code_page_.byte_of(c);
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

Status CsvEncoding::to_text(std::string_view bytes, std::string* value) const {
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
    return Status::invalid(c == CodePage::NO_CHARACTER
                               ? std::string("byte ") + byte + " is no character of code page " +
                                     code_page_.name()
                               : "'" + shown_in_locale(c) + "' cannot be written in " + name());
  }
  return {};
}

/*
 * Converts field values both ways between CSV text and the bytes of a code page. Building the
 * object walks the page's upper 128 bytes once and fills lookup tables for both directions. Text
 * bound for a record tries those tables first when it is UTF-8; whatever they cannot settle is
 * decoded, grouped into letters with their marks and put to the code page, and that slower route
 * also words the errors. Bytes bound for text are looked up one at a time, with marks composed at
 * the end.
 */
#include "csv/csv_encoding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "text/capitals.h"
#include "text/composition.h"
#include "text/shown.h"

// Matches by prefix and regardless of case, so "utf-16le" counts as well as "UTF-16".
bool is_wide_unicode(const std::string& charset) {
  const std::string name = capitals(charset);
  for (const char* wide : {"UTF-16", "UTF16", "UTF-32", "UTF32", "UCS-2", "UCS-4"})
    if (name.rfind(wide, 0) == 0) return true;
  return false;
}

std::string utf8_of(const std::u32string& characters) {
  std::string out;
  for (char32_t c : characters) append_utf8(out, c);
  return out;
}

Result<CsvEncoding> CsvEncoding::named(const std::string& charset, const CodePage& code_page) {
  Result<Charset> set = Charset::named(charset);
  if (!set.is_ok()) return set.status();
  if (!set->keeps_ascii())
    return Status::invalid(charset + " does not write ASCII as ASCII, as CSV text must");
  CsvEncoding encoding(std::move(*set), code_page);
  encoding.utf8_ = capitals(charset) == "UTF-8" || capitals(charset) == "UTF8";
  for (int b = 128; b < 256; b++) {
    const char32_t c = code_page.character(static_cast<unsigned char>(b));
    if (c == CodePage::NO_CHARACTER) continue;
    // A character the set cannot write leaves its entry empty, and the conversion is refused only
    // when to_text meets that byte.
    encoding.high_[b - 128] = encoding.charset_->encode(c);
    if (is_combining_mark(c)) encoding.mark_bytes_[b - 128] = encoding.has_marks_ = true;
    // What the general way would do with the character standing alone, the
    // direct way does only where that is its own byte.
    if (is_combining_mark(c) || composed(std::u32string(1, c)) != std::u32string(1, c) ||
        code_page.byte_of(c) != static_cast<unsigned char>(b))
      continue;
    // U+00E9 is an index into the flat table, while U+20AC goes into the list of pairs.
    if (c < 0x800)
      encoding.low_bytes_[c] = static_cast<unsigned char>(b);
    else
      encoding.high_bytes_.emplace_back(c, static_cast<unsigned char>(b));
  }
  // direct_byte searches this list by halves, so it must be in order before the first lookup.
  std::sort(encoding.high_bytes_.begin(), encoding.high_bytes_.end());
  return encoding;
}

// 0 can mean "none" because only bytes from 128 up are ever entered.
unsigned char CsvEncoding::direct_byte(char32_t c) const {
  if (c < 0x800) return low_bytes_[c];
  auto it = std::lower_bound(high_bytes_.begin(), high_bytes_.end(),
                             std::pair<char32_t, unsigned char>(c, 0));
  return it != high_bytes_.end() && it->first == c ? it->second : 0;
}

// The UTF-8 sequences of two and three bytes (U+0080 to U+FFFF, no
// surrogate), each character's byte looked up; anything else is left to the
// general way.
bool CsvEncoding::to_record_directly(std::string_view value, std::string* bytes) const {
  bytes->clear();
  const auto* p = reinterpret_cast<const unsigned char*>(value.data());
  const auto* const end = p + value.size();
  while (p < end) {
    // A run of ASCII at once: most of any value.
    const auto* const run = p;
    while (p < end && *p < 0x80) p++;
    bytes->append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    if (p == end) break;
    const unsigned lead = *p;
    const int follow = lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2 : 0;
    // The lead byte counts too: a two-byte sequence needs end - p of at least 2, so a value cut
    // off after its lead is turned away before p[1] is read.
    if (follow == 0 || end - p <= follow) return false;
    char32_t c = lead & (follow == 1 ? 0x1F : 0x0F);
    for (int k = 1; k <= follow; k++) {
      if ((p[k] & 0xC0) != 0x80) return false;
      c = c << 6 | (p[k] & 0x3F);
    }
    // E2 82 AC gives 0x2, 0x82, then 0x20AC and passes; E0 80 80 gives 0, an overlong form, and is
    // left to the decoder.
    if (follow == 2 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) return false;
    const unsigned char byte = direct_byte(c);
    if (byte == 0) return false;
    bytes->push_back(static_cast<char>(byte));
    p += follow + 1;
  }
  return true;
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
  // Where char is signed, bytes from 128 up are negative and would pass the test without the cast.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// value must not point into *bytes, which is cleared before value is read. On failure *bytes may
// hold part of a result.
Status CsvEncoding::to_record(std::string_view value, std::string* bytes) const {
  if (utf8_) {
    if (to_record_directly(value, bytes)) return {};
  } else if (is_ascii(value)) {
    bytes->assign(value);
    return {};
  }
  std::u32string characters;
  size_t at = 0;
  if (charset_->decode(value, &characters, &at) != Charset::Decoded::Text) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(value[at]));
    return Status::invalid(std::string("not ") + name() + " text (byte " + byte +
                           "; -e names the text's character set)");
  }
  // Drops what the direct way had appended before it gave up.
  bytes->clear();
  // A letter and the marks that follow it, as some systems write ü (u and
  // U+0308), are taken composed where the code page has the letter.
  for (size_t at = 0; at < characters.size();) {
    // Starting at at + 1 takes in a mark with no letter before it as its own group, and the loop
    // always advances.
    size_t end = at + 1;
    while (end < characters.size() && is_combining_mark(characters[end])) end++;
    const std::u32string written = characters.substr(at, end - at);
    const std::optional<std::string> cluster = code_page_.bytes_of_letter(written);
    if (!cluster) {
      const std::u32string letters = composed(written);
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

Status CsvEncoding::to_text(std::string_view bytes, std::string* value) const {
  value->clear();
  bool marked = false;
  for (char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    // Only noted here: a mark composes with the byte before it, so the whole value must be
    // gathered first.
    marked = marked || (u >= 128 && mark_bytes_[u - 128]);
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
    // An empty entry has two causes, and asking the page again tells them apart.
    return Status::invalid(c == CodePage::NO_CHARACTER
                               ? std::string("byte ") + byte + " is no character of code page " +
                                     code_page_.name()
                               : "'" + shown_in_locale(c) + "' cannot be written in " + name());
  }
  // Letters the page stores as a base and its marks, shown composed again.
  if (marked && utf8_) {
    std::u32string characters;
    if (charset_->decode(*value, &characters) == Charset::Decoded::Text)
      *value = utf8_of(composed(characters));
  }
  return {};
}

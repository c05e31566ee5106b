/*
 * Builds a two-way table between bytes and Unicode characters for one single-byte character set,
 * then uses it to store and read accented letters. named fills both directions once by decoding
 * each byte, and the lookups only read them. Writing goes through bytes_of_letter, which falls
 * back from the composed form to the written one and then to in_part. For reading, letter_length
 * finds where a letter ends and composed_letter joins its bytes.
 */
#include "text/code_page.h"

#include <algorithm>
#include <cstdlib>

#include "text/charset.h"
#include "text/composition.h"
#include "text/shown.h"

Result<CodePage> CodePage::named(const std::string& name) {
  auto refuse = [](const std::string& reason) { return Status::invalid(reason); };
  if (name.empty() || name.find_first_of(" \t\r\n/") != std::string::npos)
    return refuse("'" + escaped(name) + "' is not the name of a character set");
  Result<Charset> set = Charset::named(name);
  if (!set.is_ok()) return set.status();
  CodePage page;
  page.name_ = name;
  for (int b = 0; b < 256; b++) {
    std::u32string characters;
    const auto decoded = set->decode(std::string(1, static_cast<char>(b)), &characters);
    // Each byte on its own is one character, or none the set defines.
    if (decoded == Charset::Decoded::Unfinished ||
        (decoded == Charset::Decoded::Text && characters.size() != 1))
      return refuse(escaped(name) + " is not a single-byte character set");
    // A byte that decodes to nothing becomes NO_CHARACTER, which below 128 also fails the ASCII
    // test.
    const char32_t c = decoded == Charset::Decoded::Text ? characters[0] : NO_CHARACTER;
    if (b < 128 && c != static_cast<char32_t>(b))
      return refuse(escaped(name) + " does not keep ASCII below byte 128");
    page.characters_[b] = c;
    if (b >= 128 && c != NO_CHARACTER)
      page.bytes_[page.defined_++] = {c, static_cast<unsigned char>(b)};
  }
  // byte_of searches by halves and needs this order. Where two bytes are the same character, the
  // lower byte sorts first and is the one found.
  std::sort(page.bytes_.begin(), page.bytes_.begin() + page.defined_);
  return page;
}

std::optional<unsigned char> CodePage::byte_of(char32_t character) const {
  if (character < 128) return static_cast<unsigned char>(character);
  const auto* end = bytes_.begin() + defined_;
  const auto* at = std::lower_bound(bytes_.begin(), end, std::make_pair(character, '\0'),
                                    [](const auto& a, const auto& b) { return a.first < b.first; });
  if (at == end || at->first != character) return std::nullopt;
  return at->second;
}

const CodePage& CodePage::standard() {
  static const CodePage cp437 = [] {
    Result<CodePage> page = named(DEFAULT_CODE_PAGE);
    // Where CP437 cannot be loaded, the page is ASCII alone with an empty name.
    return page.is_ok() ? *page : CodePage();
  }();
  return cp437;
}

Result<CodePage> default_code_page() {
  const char* name = std::getenv(CODE_PAGE_VARIABLE);
  if (name == nullptr) return CodePage::standard();
  // A variable set but empty is refused here, not taken as unset.
  Result<CodePage> page = CodePage::named(name);
  if (!page.is_ok())
    return Status::error(page.status().code(), page.status().reason(), CODE_PAGE_VARIABLE);
  return page;
}

Result<std::optional<CodePage>> code_page_chosen_by_environment() {
  // Asked first, since default_code_page answers an unset variable with the standard page.
  if (std::getenv(CODE_PAGE_VARIABLE) == nullptr) return std::optional<CodePage>();
  Result<CodePage> page = default_code_page();
  if (!page.is_ok()) return page.status();
  return std::optional<CodePage>(*page);
}

std::optional<std::string> CodePage::bytes_of(const std::u32string& characters) const {
  std::string bytes;
  for (char32_t c : characters) {
    std::optional<unsigned char> byte = byte_of(c);
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

// The letter decomposed, and the sets of its marks tried in the base, the
// most first.
static std::optional<std::string> in_part(const CodePage& page, const std::u32string& written) {
  const std::u32string parts = decomposed(written);
  if (parts.size() < 2 || parts.size() > 5) return std::nullopt;
  const size_t marks = parts.size() - 1;
  std::optional<std::string> best;
  int best_taken = 0;
  // Each bit of taken puts one mark into the base, the others into rest; four marks make 16 tries
  // at most. For ệ the parts are e, U+0323, U+0302: in CP1258 taken = 2 gives ê and U+0323, both
  // in the page, while 3 gives ệ, which it lacks.
  for (unsigned taken = 0; taken < (1U << marks); taken++) {
    std::u32string base(1, parts[0]), rest;
    for (size_t m = 0; m < marks; m++) ((taken >> m & 1) ? base : rest) += parts[m + 1];
    const std::u32string letter = composed(base);
    if (letter.size() != 1) continue;
    std::optional<std::string> bytes = page.bytes_of(letter + rest);
    const int count = __builtin_popcount(taken);
    // On equal counts the first set found stays.
    if (bytes && (!best || count > best_taken)) {
      best = bytes;
      best_taken = count;
    }
  }
  return best;
}

std::optional<std::string> CodePage::bytes_of_letter(const std::u32string& written) const {
  std::optional<std::string> bytes = bytes_of(composed(written));
  if (!bytes) bytes = bytes_of(written);
  if (!bytes) bytes = in_part(*this, written);
  return bytes;
}

size_t CodePage::letter_length(const char* bytes, size_t n) const {
  // Counting starts after the first byte whatever it is, so a caller stepping by the result always
  // moves on.
  size_t end = 1;
  while (end < n && is_combining_mark(character(static_cast<unsigned char>(bytes[end])))) end++;
  return end;
}

std::optional<char32_t> CodePage::composed_letter(const char* bytes, size_t n) const {
  std::u32string written;
  for (size_t k = 0; k < n; k++) {
    const char32_t c = character(static_cast<unsigned char>(bytes[k]));
    // The first character must not be a mark and every later one must be.
    if (c == NO_CHARACTER || (k == 0) == is_combining_mark(c)) return std::nullopt;
    written += c;
  }
  const std::u32string letter = composed(written);
  if (letter.size() != 1) return std::nullopt;
  return letter[0];
}

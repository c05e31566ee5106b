#include "text/code_page.h"

#include <algorithm>
#include <cstdlib>

#include "text/charset.h"

Result<CodePage> CodePage::named(const std::string& name) {
  auto refuse = [](const std::string& reason) { return Status::invalid(reason); };
  if (name.empty() || name.find_first_of(" \t\r\n/") != std::string::npos)
    return refuse("'" + name + "' is not the name of a character set");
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
      return refuse(name + " is not a single-byte character set");
    const char32_t c = decoded == Charset::Decoded::Text ? characters[0] : NO_CHARACTER;
    if (b < 128 && c != static_cast<char32_t>(b))
      return refuse(name + " does not keep ASCII below byte 128");
    page.characters_[b] = c;
    if (b >= 128 && c != NO_CHARACTER)
      page.bytes_[page.defined_++] = {c, static_cast<unsigned char>(b)};
  }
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
    return page.is_ok() ? *page : CodePage();
  }();
  return cp437;
}

Result<CodePage> default_code_page() {
  const char* name = std::getenv(CODE_PAGE_VARIABLE);
  if (name == nullptr) return CodePage::standard();
  Result<CodePage> page = CodePage::named(name);
  if (!page.is_ok())
    return Status::error(page.status().code(), page.status().reason(), CODE_PAGE_VARIABLE);
  return page;
}

Result<std::optional<CodePage>> code_page_chosen_by_environment() {
  if (std::getenv(CODE_PAGE_VARIABLE) == nullptr) return std::optional<CodePage>();
  Result<CodePage> page = default_code_page();
  if (!page.is_ok()) return page.status();
  return std::optional<CodePage>(*page);
}

#include "report/printer_text.h"

#include <cstdlib>
#include <optional>

#include "text/charset.h"

PrinterText PrinterText::for_code_page(const CodePage& code_page) {
  PrinterText text;
  const char* name = std::getenv("QUARTOLE_PRINTER_CHARSET");
  if (name == nullptr) return text;
  // Checked when the program started: a set that writes ASCII as ASCII.
  Result<Charset> charset = Charset::named(name);
  if (!charset.is_ok() || !charset->keeps_ascii()) return text;
  auto table = std::make_shared<std::array<std::string, 256>>();
  for (int b = 0; b < 256; b++) {
    const char32_t c = code_page.character(static_cast<unsigned char>(b));
    std::optional<std::string> bytes;
    if (c != CodePage::NO_CHARACTER) bytes = charset->encode(c);
    (*table)[b] = bytes.value_or("?");
  }
  text.table_ = std::move(table);
  return text;
}

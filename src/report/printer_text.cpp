#include "report/printer_text.h"

#include <cstdlib>
#include <optional>

#include "text/charset.h"
#include "text/composition.h"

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
    // As on the screen: a control would act on whatever shows the paper
    // (a terminal running cat prn, say), and a character of other than one
    // column (a combining mark) would move the columns after it.
    if (c != CodePage::NO_CHARACTER && !is_control_character(c) && columns_of(c) == 1)
      bytes = charset->encode(c);
    (*table)[b] = bytes.value_or("?");
  }
  text.table_ = std::move(table);
  return text;
}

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
  auto table = std::make_shared<Table>(Table{{}, {}, code_page, *charset});
  for (int b = 0; b < 256; b++) {
    const char32_t c = code_page.character(static_cast<unsigned char>(b));
    std::optional<std::string> bytes;
    // As on the screen: a control would act on whatever shows the paper
    // (a terminal running cat prn, say), and a character of other than one
    // column (a combining mark) would move the columns after it.
    if (c != CodePage::NO_CHARACTER && !is_control_character(c) && columns_of(c) == 1)
      bytes = charset->encode(c);
    table->bytes[b] = bytes.value_or("?");
    table->marks[b] = c != CodePage::NO_CHARACTER && is_combining_mark(c);
  }
  text.table_ = std::move(table);
  return text;
}

size_t PrinterText::append_letter(std::string& out, const char* bytes, size_t n) const {
  const size_t end = table_->code_page.letter_length(bytes, n);
  const std::optional<char32_t> letter = table_->code_page.composed_letter(bytes, end);
  std::optional<std::string> encoded;
  if (letter && !is_control_character(*letter) && columns_of(*letter) == 1)
    encoded = table_->charset.encode(*letter);
  if (!encoded) {
    for (size_t k = 0; k < end; k++) out += table_->bytes[static_cast<unsigned char>(bytes[k])];
    return end;
  }
  out += *encoded;
  out.append(end - 1, ' ');
  return end;
}

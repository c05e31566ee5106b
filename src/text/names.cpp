/*
 * Filters typed or imported letters down to the capitals, digits and punctuation a name may hold,
 * name_character deciding for both kinds of name.
 */
#include "text/names.h"

#include "text/capitals.h"

std::optional<char> name_character(int key) {
  if (key < 32 || key > 126) return std::nullopt;
  return static_cast<char>(to_capital(key));
}

std::string database_name_of(std::string_view letters) {
  std::string name;
  for (char c : letters)
    if (std::optional<char> kept = name_character(static_cast<unsigned char>(c))) name += *kept;
  return name;
}

std::string field_name_of(std::string_view header, size_t length) {
  std::string name;
  bool blank = false;
  for (char c : header) {
    const auto u = static_cast<unsigned char>(c);
    if (u == ' ' || u == '\t') {
      blank = !name.empty();
      continue;
    }
    const std::optional<char> kept = name_character(u);
    if (!kept) continue;
    // Written only once another character is kept, so trailing blanks leave no '_'.
    if (blank) name += '_';
    blank = false;
    name += *kept;
  }
  return name.substr(0, length);
}

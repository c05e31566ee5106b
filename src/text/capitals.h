// Capitals as the program knows them: a..z become A..Z and nothing else
// changes. Names, typed keys and folded sort keys all follow this one rule.
#pragma once

#include <string>

constexpr int to_capital(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

inline std::string capitals(std::string text) {
  for (char& c : text) c = static_cast<char>(to_capital(static_cast<unsigned char>(c)));
  return text;
}

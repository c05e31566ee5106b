/*
 * Reads a typed line key by key with echo, and takes a word or a number out of a finished line.
 * The line holds one byte per character, so Backspace and a composed letter change its last byte
 * together with what the screen shows last. The two extractors keep no state and skip leading
 * blanks.
 */
#include "console/line_input.h"

#include <climits>

#include "console/console.h"
#include "console/input.h"

std::string read_line_text(const CodePage* code_page) {
  std::string line;
  for (;;) {
    int key = read_key();
    if (key == KEY_ENTER) break;
    if (key == KEY_BACKSPACE) {
      if (!line.empty()) {
        line.pop_back();
        put_text("\b \b");
      }
    } else if (std::optional<unsigned char> letter =
                   line.empty()
                       ? std::nullopt
                       : composed_byte(static_cast<unsigned char>(line.back()), key, code_page)) {
      line.back() = static_cast<char>(*letter);
      retype_last(*letter, *code_page);
    } else if (console_screen().col < SCREEN_COLS - 1) {
      // Tested after Backspace and composition, so both still work on a full line: neither makes
      // it longer.
      if (std::optional<unsigned char> byte = typed_byte(key, code_page)) {
        line.push_back(static_cast<char>(*byte));
        put_typed(key);
      }
    }
  }
  put_char('\n');
  return line;
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string line_word(const std::string& line, size_t width) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) i++;
  size_t end = i;
  while (end < line.size() && !is_blank(line[end])) end++;
  std::string word = line.substr(i, end - i);
  if (width > 0 && word.size() > width) word.resize(width);
  return word;
}

std::optional<long> line_number(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) i++;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return std::nullopt;
  long n = 0;
  // Saturate rather than overflow: a run of digits is still one number, too
  // big for any count.
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++) {
    int digit = line[i] - '0';
    // Tested before multiplying: n = 12 and digit 3 give 123. Once at LONG_MAX, n stays there, and
    // its negation still fits a long.
    n = n > (LONG_MAX - digit) / 10 ? LONG_MAX : n * 10 + digit;
  }
  return negative ? -n : n;
}

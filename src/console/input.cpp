#include "console/input.h"

#include <cstring>

#include "console/console.h"
#include "text/capitals.h"

static bool accepts(Accept accepted, int key) {
  if (accepted == Accept::Digits) return key >= '0' && key <= '9';
  return key >= 32 && key <= 126;
}

static int read_field(std::string& text, int length, const FieldRules& rules, const char* rubout) {
  text.clear();
  cursor_on();
  for (;;) {
    int key = read_key();
    if (rules.refuse_leading_space && key == ' ' && text.empty()) return -1;
    if (key == KEY_ENTER) break;
    if (key == KEY_BACKSPACE) {
      if (!text.empty()) {
        text.pop_back();
        put_text(rubout);
      }
    } else if (accepts(rules.accept, key) && static_cast<int>(text.size()) < length) {
      put_char(static_cast<char>(key));
      text.push_back(static_cast<char>(rules.capitals ? to_capital(key) : key));
    }
  }
  return static_cast<int>(text.size());
}

int read_dotted_field(std::string& text, int length, const FieldRules& rules) {
  for (int i = 0; i < length; i++) put_char('.');
  for (int i = 0; i < length; i++) put_char('\b');
  return read_field(text, length, rules, "\b.\b");
}

int read_plain_field(std::string& text, int length, const FieldRules& rules) {
  return read_field(text, length, rules, "\b \b");
}

void message_pause() { present_and_pause(); }

void show_message_at(int row, int col, const char* text) {
  cursor_off();
  put_at(row, col, text);
  ring_bell();
  message_pause();
}

void show_centred_message(int row, const char* text) {
  show_message_at(row, (SCREEN_COLS - static_cast<int>(std::strlen(text))) / 2, text);
}

void flash_message(int row, int col, const char* text) {
  show_message_at(row, col, text);
  set_cursor(row, 0);
  put_blanks(col + static_cast<int>(std::strlen(text)));
}

int read_choice(const char* set, bool bell_on_other) {
  for (;;) {
    int key = to_capital(read_key());
    if (key > 0 && key < 256 && std::strchr(set, key)) return key;
    if (bell_on_other) ring_bell();
  }
}

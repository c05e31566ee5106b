#include "console/input.h"

#include <cstring>

#include "console/console.h"

char to_capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int to_capital_key(int key) { return (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key; }

static bool accepts(Accept accepted, int key) {
  if (accepted == Accept::Digits) return key >= '0' && key <= '9';
  return key >= 32 && key <= 126;
}

static int read_field(std::string& text, int length, Accept accepted, bool capitals,
                      bool refuse_leading_space, const char* rubout) {
  text.clear();
  cursor_on();
  for (;;) {
    int key = read_key();
    if (refuse_leading_space && key == ' ' && text.empty()) return -1;
    if (key == KEY_ENTER) break;
    if (key == KEY_BACKSPACE) {
      if (!text.empty()) {
        text.pop_back();
        put_text(rubout);
      }
    } else if (accepts(accepted, key) && static_cast<int>(text.size()) < length) {
      put_char(static_cast<char>(key));
      text.push_back(capitals ? to_capital(static_cast<char>(key)) : static_cast<char>(key));
    }
  }
  return static_cast<int>(text.size());
}

int read_dotted_field(std::string& text, int length, Accept accepted, bool capitals,
                      bool refuse_leading_space) {
  for (int i = 0; i < length; i++) put_char('.');
  for (int i = 0; i < length; i++) put_char('\b');
  return read_field(text, length, accepted, capitals, refuse_leading_space, "\b.\b");
}

int read_plain_field(std::string& text, int length, Accept accepted, bool capitals) {
  return read_field(text, length, accepted, capitals, false, "\b \b");
}

void message_pause() { present_and_pause(); }

void show_message_at(int row, int col, const char* text) {
  cursor_off();
  put_at(row, col, text);
  put_char(7);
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
    int key = to_capital_key(read_key());
    if (key > 0 && key < 256 && std::strchr(set, key)) return key;
    if (bell_on_other) put_char(7);
  }
}

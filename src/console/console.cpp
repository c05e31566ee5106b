/*
 * Keeps one in-memory screen that every drawing call changes: cells, cursor position, cursor
 * visibility. Nothing drawn reaches the terminal until read_key, poll_key or present_and_pause
 * hands it the screen, so a caller can draw in many steps and have them appear at once. Line
 * answers are read through read_line_text and then picked apart by small parsers.
 */
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/line_input.h"

namespace {
Screen the_screen;
// Not owned here. set_terminal must have run before a key is read, polled or paused for, as those
// calls use the pointer unchecked.
Terminal* the_terminal = nullptr;
}  // namespace

Screen& console_screen() { return the_screen; }
void set_terminal(Terminal* terminal) { the_terminal = terminal; }

void clear_screen() { the_screen.blank(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1); }

void clear_window(int top, int left, int bottom, int right) {
  the_screen.blank(top, left, bottom, right);
}

void clear_rows(int top, int bottom) { clear_window(top, 0, bottom, SCREEN_COLS - 1); }

void clear_work_area() { clear_rows(WORK_TOP, WORK_BOTTOM); }

void clear_to_eol() {
  the_screen.blank(the_screen.row, the_screen.col, the_screen.row, SCREEN_COLS - 1);
}

// The rest of the cursor's row first, then the whole rows below; on the last row that second range
// is empty, its top one past its bottom.
void clear_to_eos() {
  clear_to_eol();
  the_screen.blank(the_screen.row + 1, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
}

void set_cursor(int row, int col) {
  if (row < 0) row = 0;
  if (row >= SCREEN_ROWS) row = SCREEN_ROWS - 1;
  if (col < 0) col = 0;
  if (col >= SCREEN_COLS) col = SCREEN_COLS - 1;
  the_screen.row = row;
  the_screen.col = col;
  // CursesTerminal::present skips a screen whose generation and bell count it has already shown,
  // so a move that changes no cell has to count here to be seen.
  the_screen.generation++;
}

void cursor_off() {
  the_screen.cursor_shown = false;
  the_screen.generation++;
}

void cursor_on() {
  the_screen.cursor_shown = true;
  the_screen.generation++;
}

void put_char(char c) { the_screen.put(c); }

void ring_bell() { the_screen.put('\a'); }

void put_stored_char(unsigned char byte, const CodePage& code_page) {
  const char32_t c = code_page.character(byte);
  the_screen.put_character(c == CodePage::NO_CHARACTER ? U'?' : c);
}

void put_stored_text(const char* bytes, int count, const CodePage& code_page) {
  for (int i = 0; i < count;) {
    // The loop advances by this length, so it relies on at least 1 for a non-empty rest. For ê and
    // its mark at i = 0, end is 2: one letter and one blank are written.
    const int end = i + static_cast<int>(code_page.letter_length(bytes + i, count - i));
    const std::optional<char32_t> letter =
        end - i > 1 ? code_page.composed_letter(bytes + i, end - i) : std::nullopt;
    // A composed letter that would be shown as something else is not used; its bytes are then
    // shown one by one, which keeps a readable base letter.
    if (letter && shown_character(*letter) == *letter) {
      the_screen.put_character(*letter);
      for (int k = i + 1; k < end; k++) the_screen.put_character(U' ');
    } else {
      for (int k = i; k < end; k++)
        put_stored_char(static_cast<unsigned char>(bytes[k]), code_page);
    }
    i = end;
  }
}

void put_character(char32_t c) { the_screen.put_character(c); }

void put_text(const char* s) {
  while (*s) the_screen.put(*s++);
}

void put_formatted(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // Text beyond 511 bytes is cut, the last place being for the terminator.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  put_text(buffer);
}

void put_blanks(int n) {
  for (int i = 0; i < n; i++) put_char(' ');
}

// What stood left of the text on that row is overwritten. A col of 0 or less writes no blanks, so
// the text starts at column 0.
void put_at(int row, int col, const char* text) {
  set_cursor(row, 0);
  put_blanks(col);
  put_text(text);
}

void put_formatted_at(int row, int col, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  put_at(row, col, buffer);
}

// Starts at the cursor, so it fills a single row only from column 0.
void draw_rule() {
  for (int i = 0; i < SCREEN_COLS; i++) put_char('_');
}

int read_key() {
  the_terminal->present(the_screen);
  return the_terminal->wait_key();
}

bool interrupt_typed() { return the_terminal->interrupt_typed(); }

int poll_key() {
  the_terminal->present(the_screen);
  return the_terminal->poll_key();
}

void present_and_pause() {
  the_terminal->present(the_screen);
  the_terminal->pause();
}

std::string read_line_word(size_t width, const CodePage* code_page) {
  return line_word(read_line_text(code_page), width);
}

std::optional<long> read_line_number() { return line_number(read_line_text()); }

std::optional<char> read_line_char() {
  std::string line = read_line_text();
  if (line.empty()) return std::nullopt;
  return line[0];
}

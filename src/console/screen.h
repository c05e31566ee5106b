// The in-memory 80x25 text screen every console service writes to. The
// terminal backend only ever presents it; tests read it back directly.
#pragma once

#include <string>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;

struct Screen {
  char32_t cells[SCREEN_ROWS][SCREEN_COLS];  // characters, each one column wide
  int row = 0;
  int col = 0;
  bool cursor_shown = true;
  long bells = 0;       // bells rung so far; the backend sounds the new ones
  long generation = 0;  // bumped on every change, so unchanged screens are not redrawn

  Screen();
  void blank(int top, int left, int bottom, int right);
  void put(char c);  // writes one character with the control rules of put_char
  // Writes a character of the data, as shown_character has it.
  void put_character(char32_t c);
  void scroll_up();
  // Cells c..c+length-1 of row r, in UTF-8; row_text: the whole row.
  std::string text(int r, int c, int length) const;
  std::string row_text(int r) const { return text(r, 0, SCREEN_COLS); }
};

// What the screen shows for a character of the data: itself where it is
// printable, the terminal's character set (the locale's) has it and it takes
// one column; '?' for anything else, every control character among them,
// so that nothing stored ever acts on the terminal.
char32_t shown_character(char32_t c);

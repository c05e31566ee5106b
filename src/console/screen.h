// The in-memory 80x25 text screen every console service writes to. The
// terminal backend only ever presents it; tests read it back directly.
#pragma once

#include <string>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;

struct Screen {
  char cells[SCREEN_ROWS][SCREEN_COLS];
  int row = 0;
  int col = 0;
  bool cursor_shown = true;
  long bells = 0;       // bells rung so far; the backend sounds the new ones
  long generation = 0;  // bumped on every change, so unchanged screens are not redrawn

  Screen();
  void blank(int top, int left, int bottom, int right);
  void put(char c);  // writes one character with the control rules of put_char
  void scroll_up();
  std::string row_text(int r) const;
};

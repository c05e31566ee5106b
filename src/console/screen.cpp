#include "console/screen.h"

#include <cstring>

Screen::Screen() { std::memset(cells, ' ', sizeof cells); }

void Screen::blank(int top, int left, int bottom, int right) {
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= SCREEN_ROWS) bottom = SCREEN_ROWS - 1;
  if (right >= SCREEN_COLS) right = SCREEN_COLS - 1;
  for (int r = top; r <= bottom; r++)
    for (int c = left; c <= right; c++) cells[r][c] = ' ';
  generation++;
}

void Screen::scroll_up() {
  std::memmove(cells[0], cells[1], sizeof(cells) - SCREEN_COLS);
  std::memset(cells[SCREEN_ROWS - 1], ' ', SCREEN_COLS);
}

// Like a teletype: the cursor wraps from column 79 and the screen scrolls when
// writing runs past the last row.
static void next_line(Screen& s) {
  s.col = 0;
  if (++s.row >= SCREEN_ROWS) {
    s.scroll_up();
    s.row = SCREEN_ROWS - 1;
  }
}

void Screen::put(char c) {
  generation++;
  switch (c) {
    case '\n':
      next_line(*this);
      return;
    case '\r':
      col = 0;
      return;
    case 7:
      bells++;
      return;
    case 8:
      if (col > 0) col--;
      return;
  }
  unsigned char u = static_cast<unsigned char>(c);
  cells[row][col] = (u < 32 || u > 126) ? '?' : c;
  if (++col >= SCREEN_COLS) next_line(*this);
}

std::string Screen::row_text(int r) const { return std::string(cells[r], SCREEN_COLS); }

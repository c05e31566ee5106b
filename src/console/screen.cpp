/*
 * Writes characters into the cell grid and moves the cursor along. put obeys newline, return, bell
 * and backspace; put_character passes stored data through shown_character instead and obeys none
 * of them. Both need row and col inside the grid on entry and leave them inside it, since filling
 * the last column wraps at once.
 */
#include "console/screen.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>

#include "text/charset.h"
#include "text/code_page.h"

Screen::Screen() { blank(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1); }

// Corners are inclusive and clamped to the grid; an empty rectangle clears nothing yet still bumps
// generation.
void Screen::blank(int top, int left, int bottom, int right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, SCREEN_ROWS - 1);
  right = std::min(right, SCREEN_COLS - 1);
  for (int r = top; r <= bottom; r++)
    for (int c = left; c <= right; c++) cells[r][c] = ' ';
  generation++;
}

// Does not bump generation itself; put and put_character have done so before they get here.
void Screen::scroll_up() {
  std::copy(&cells[1][0], &cells[SCREEN_ROWS - 1][0] + SCREEN_COLS, &cells[0][0]);
  std::fill(&cells[SCREEN_ROWS - 1][0], &cells[SCREEN_ROWS - 1][0] + SCREEN_COLS, U' ');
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
  cells[row][col] = (u < 32 || u > 126) ? U'?' : u;
  if (++col >= SCREEN_COLS) next_line(*this);
}

void Screen::put_character(char32_t c) {
  generation++;
  cells[row][col] = shown_character(c);
  if (++col >= SCREEN_COLS) next_line(*this);
}

char32_t shown_character(char32_t c) {
  if (c < 127) return c < 32 ? U'?' : c;
  if (is_control_character(c) || c > 0x10FFFF) return U'?';
  const auto w = static_cast<wchar_t>(c);
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  // A character of any width but 1 would shift the rest of its row.
  if (!std::iswprint(w) || wcwidth(w) != 1 ||
      std::wcrtomb(bytes, w, &state) == static_cast<size_t>(-1))
    return U'?';
  return c;
}

std::string Screen::text(int r, int c, int length) const {
  std::string text;
  for (int at = c; at < c + length && at < SCREEN_COLS; at++) append_utf8(text, cells[r][at]);
  return text;
}

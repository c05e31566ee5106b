// Console services: every screen draws through these onto the one screen
// model and reads its keys through them. Rows and columns are 0-based.
#pragma once

#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"

// The screen model and the terminal that presents it.
Screen& console_screen();
void set_terminal(Terminal* terminal);

void clear_screen();
void clear_window(int top, int left, int bottom, int right);
void clear_to_eol();
void clear_to_eos();
void set_cursor(int row, int col);
void cursor_off();
void cursor_on();

// put_char: "\n" is CR LF, 7 rings the bell, 8 steps left (not past column 0);
// any other byte outside 32..126 shows as '?'.
void put_char(char c);
void put_text(const char* s);
// A byte of stored data: anything outside 32..126 shows as '?', never acts.
void put_stored_char(char c);
void put_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void draw_rule();

// n blanks at the cursor, which is left after them.
void put_blanks(int n);
// Text at a row and column, the way every screen writes its lines: blanks
// from column 0 up to the column, then the text.
void put_at(int row, int col, const char* text);
void put_formatted_at(int row, int col, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

int read_key();
int poll_key();  // 0 when no key is waiting

// Presents the screen and waits through the terminal's fixed pause.
void present_and_pause();

// Reads one echoed line and converts it scanf-style: %ld (long*), %d (int*),
// %c (char*), %s or %Ns (char*, cut to N; plain %s is cut to the line).
// Returns the number of targets set; a target without a value is unchanged.
int read_line(const char* format, ...);

// Console services: every screen draws through these onto the one screen
// model and reads its keys through them. Rows and columns are 0-based.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "text/code_page.h"

// The screen model and the terminal that presents it.
Screen& console_screen();
void set_terminal(Terminal* terminal);

// The rows the record screens share: the work area between the title's
// rule and their own rule, and the key legend below it.
constexpr int WORK_TOP = 3;
constexpr int WORK_BOTTOM = 21;
constexpr int RULE_ROW = 22;
constexpr int LEGEND_ROW = 24;

void clear_screen();
void clear_window(int top, int left, int bottom, int right);
// Rows top..bottom, whole.
void clear_rows(int top, int bottom);
// Rows WORK_TOP..WORK_BOTTOM, whole.
void clear_work_area();
void clear_to_eol();
void clear_to_eos();
void set_cursor(int row, int col);
void cursor_off();
void cursor_on();

// put_char: "\n" is CR LF, 7 rings the bell, 8 steps left (not past column 0);
// any other byte outside 32..126 shows as '?'.
void put_char(char c);
void put_text(const char* s);
// The bell, the cursor left where it is.
void ring_bell();
// A byte of stored data: its character in the database's code page, as
// shown_character shows it ('?' for what cannot be shown); never acts.
void put_stored_char(unsigned char byte, const CodePage& code_page);
// A field's stored bytes, a cell each, as put_stored_char shows them; but a
// letter and the marks stored after it (as CP1258 stores ệ: ê, then
// U+0323) show as the one letter in the letter's cell and a blank in each
// mark's, so that every byte keeps its column.
void put_stored_text(const char* bytes, int count, const CodePage& code_page);
// A character as typed, shown the same way.
void put_character(char32_t c);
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
// Whether Ctrl-C was typed, without taking any other key typed: then the
// termination it asks for is pending.
bool interrupt_typed();

// Presents the screen and waits through the terminal's fixed pause.
void present_and_pause();

// Line answers: each reads one echoed line (see read_line_text) and takes
// from it what it asks for; the rest of the line is dropped.
// The first word, cut to width characters (0: uncut); empty when there is none.
// With a code page, its characters are taken as well as ASCII, as their bytes.
std::string read_line_word(size_t width, const CodePage* code_page = nullptr);
// The number it begins with (after blanks, an optional sign); none when
// there is no digit.
std::optional<long> read_line_number();
// Its first character as typed; none for an empty line.
std::optional<char> read_line_char();

// The input idioms every screen shares: dotted and plain typed fields, the
// timed error message and the single-key choice.
#pragma once

#include <string>

enum class Accept { Printable, Digits };

// Writes length dots and as many backspaces, then reads at most length
// characters of the set. Backspace brings a dot back ("\b.\b"). With capitals,
// a..z are stored as A..Z but shown as typed. Returns the count typed; with
// refuse_leading_space, a space typed into the empty field ends it with -1.
int read_dotted_field(std::string& text, int length, Accept accepted, bool capitals,
                      bool refuse_leading_space = false);

// The same without dots; Backspace blanks the dropped character ("\b \b").
int read_plain_field(std::string& text, int length, Accept accepted, bool capitals);

// The timed message: the cursor hidden, the text at the row and column (see
// put_at), the bell and the fixed pause. The caller erases it.
void show_message_at(int row, int col, const char* text);
void message_pause();
// The same, centred on the row; for the messages a screen adds of its own.
void show_centred_message(int row, const char* text);
// The same, erased after the pause: blanks over all it wrote, the cursor left
// after it.
void flash_message(int row, int col, const char* text);

// Waits with read_key until a key of the set comes (letters compared in
// capitals) and returns it, in capitals. Other keys ring the bell when asked.
int read_choice(const char* set, bool bell_on_other);

// Turns a..z into A..Z.
char to_capital(char c);
int to_capital_key(int key);

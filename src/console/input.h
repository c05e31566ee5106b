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

// Hides the cursor, writes the text, rings the bell and waits the fixed pause.
// The caller erases it.
void show_timed_message(const char* text);
void message_pause();
// The same, centred on the row; for the messages a screen adds of its own.
void show_centred_message(int row, const char* text);

// Erases a message the way the screens do: backspaces back to its start, then
// blanks over it.
void erase_message(int backspaces, int blanks);

// Waits with read_key until a key of the set comes (letters compared in
// capitals) and returns it, in capitals. Other keys ring the bell when asked.
int read_choice(const char* set, bool bell_on_other);

// Turns a..z into A..Z.
char to_capital(char c);
int to_capital_key(int key);

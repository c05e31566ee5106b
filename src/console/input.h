// The input idioms every screen shares: dotted and plain typed fields, the
// timed error message and the single-key choice.
#pragma once

#include <optional>
#include <string>

#include "text/code_page.h"

// Name takes what the rule of names keeps (text/names.h), in capitals.
enum class Accept { Printable, Digits, Name };

// What a typed field takes, and how it keeps it.
struct FieldRules {
  Accept accept = Accept::Printable;
  bool capitals = false;              // a..z kept as A..Z, shown as typed
  bool refuse_leading_space = false;  // a space into the empty field ends it
  // Printable fields: besides ASCII, the characters of this code page (no
  // control character among them), each kept as its byte; none: ASCII only.
  const CodePage* code_page = nullptr;
};

// Shows a typed key as it was typed, a character beyond ASCII included.
void put_typed(int key);

// The byte a typed key is in a record of the code page: its character's,
// when the key is a printable character the code page has; none otherwise.
std::optional<unsigned char> typed_byte(int key, const CodePage* code_page);
// A letter typed that the page has only in part (ệ in CP1258, where it
// is ê and U+0323): its bytes, the base and the marks; none for any other
// key.
std::optional<std::string> typed_letter_bytes(int key, const CodePage& code_page);

// A combining mark typed after the last character, as some terminals and
// input methods send a letter (u, then U+0308): the byte of the letter they
// make together, where the code page has it; none otherwise.
std::optional<unsigned char> composed_byte(unsigned char last, int key, const CodePage* code_page);
// Shows the character of the byte over the one left of the cursor.
void retype_last(unsigned char byte, const CodePage& code_page);

// How a field's typing ended: with Enter (the text as typed, perhaps
// empty), or at a leading space the rules refuse.
enum class FieldEnd { Entered, LeadingSpace };

// Writes length dots and as many backspaces, then reads at most length
// characters the rules accept into text. Backspace brings a dot back
// ("\b.\b").
FieldEnd read_dotted_field(std::string& text, int length, const FieldRules& rules);

// The same without dots; Backspace blanks the dropped character ("\b \b").
FieldEnd read_plain_field(std::string& text, int length, const FieldRules& rules);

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

/*
 * Turns keys from read_key into the bytes of a field, echoing them as they come, and shows timed
 * messages. Both field readers share read_field and differ in what they draw first and in the
 * string that rubs out a character. Within it a key is tried as a refused leading space, Enter,
 * Backspace, a mark for the last letter, and last as a new character. Each byte kept matches one
 * cell shown, which is what lets Backspace drop one of both.
 */
#include "console/input.h"

#include <cstring>

#include "console/console.h"
#include "text/capitals.h"
#include "text/composition.h"
#include "text/names.h"

std::optional<unsigned char> typed_byte(int key, const CodePage* code_page) {
  if (key >= 32 && key <= 126) return static_cast<unsigned char>(key);
  if (!is_character_key(key) || !code_page || is_control_character(key_character(key)))
    return std::nullopt;
  return code_page->byte_of(key_character(key));
}

std::optional<std::string> typed_letter_bytes(int key, const CodePage& code_page) {
  if (!is_character_key(key) || is_control_character(key_character(key))) return std::nullopt;
  std::optional<std::string> bytes = code_page.bytes_of_letter({key_character(key)});
  // A single byte means the page has the letter whole, and typed_byte serves that key.
  if (!bytes || bytes->size() < 2) return std::nullopt;
  return bytes;
}

std::optional<unsigned char> composed_byte(unsigned char last, int key, const CodePage* code_page) {
  if (!code_page || !is_character_key(key) || !is_combining_mark(key_character(key)))
    return std::nullopt;
  const char32_t base = code_page->character(last);
  if (base == CodePage::NO_CHARACTER) return std::nullopt;
  const std::u32string letter = composed({base, key_character(key)});
  // With u and U+0308 composition gives the one character ü; a pair that does not combine stays
  // two characters and is refused.
  if (letter.size() != 1) return std::nullopt;
  return code_page->byte_of(letter[0]);
}

void retype_last(unsigned char byte, const CodePage& code_page) {
  put_char('\b');
  put_stored_char(byte, code_page);
}

// The byte the field keeps for the key, or none when it takes no such key.
static std::optional<unsigned char> accepted_byte(const FieldRules& rules, int key) {
  if (rules.accept == Accept::Digits) {
    if (key < '0' || key > '9') return std::nullopt;
    return static_cast<unsigned char>(key);
  }
  if (rules.accept == Accept::Name) {
    const std::optional<char> kept = name_character(key);
    if (!kept) return std::nullopt;
    return static_cast<unsigned char>(*kept);
  }
  // Only printable fields get here, so capitals and code_page have no effect on the digits and
  // names returned above.
  std::optional<unsigned char> byte = typed_byte(key, rules.code_page);
  if (byte && rules.capitals) byte = static_cast<unsigned char>(to_capital(*byte));
  return byte;
}

void put_typed(int key) {
  if (is_character_key(key))
    put_character(key_character(key));
  else
    put_char(static_cast<char>(key));
}

static FieldEnd read_field(std::string& text, int length, const FieldRules& rules,
                           const char* rubout) {
  text.clear();
  cursor_on();
  for (;;) {
    int key = read_key();
    // Also true once everything typed has been rubbed out. Nothing is echoed, so the cursor stays
    // on the field's first cell.
    if (rules.refuse_leading_space && key == ' ' && text.empty()) return FieldEnd::LeadingSpace;
    if (key == KEY_ENTER) break;
    if (key == KEY_BACKSPACE) {
      // Backspace in an empty field does nothing; otherwise the rubout would run into the cells
      // left of it.
      if (!text.empty()) {
        text.pop_back();
        put_text(rubout);
      }
    } else if (std::optional<unsigned char> letter =
                   text.empty() ? std::nullopt
                                : composed_byte(static_cast<unsigned char>(text.back()), key,
                                                rules.code_page)) {
      // Replaces a byte instead of adding one, so it is tried before the length check: a full
      // field of 3 ending in u still takes U+0308 and stays at 3.
      text.back() = static_cast<char>(*letter);
      retype_last(*letter, *rules.code_page);
    } else if (static_cast<int>(text.size()) < length) {
      // A key that is refused is neither echoed nor kept, and in a full field no key gets this
      // far.
      if (std::optional<unsigned char> byte = accepted_byte(rules, key)) {
        put_typed(key);
        text.push_back(static_cast<char>(*byte));
      }
    }
  }
  return FieldEnd::Entered;
}

FieldEnd read_dotted_field(std::string& text, int length, const FieldRules& rules) {
  for (int i = 0; i < length; i++) put_char('.');
  // Brings the cursor back to the first dot. As a backspace stops at column 0, the field has to
  // fit on one row.
  for (int i = 0; i < length; i++) put_char('\b');
  return read_field(text, length, rules, "\b.\b");
}

FieldEnd read_plain_field(std::string& text, int length, const FieldRules& rules) {
  return read_field(text, length, rules, "\b \b");
}

void message_pause() { present_and_pause(); }

// The cursor stays hidden afterwards; read_field shows it again when the next field starts.
void show_message_at(int row, int col, const char* text) {
  cursor_off();
  put_at(row, col, text);
  ring_bell();
  message_pause();
}

void show_centred_message(int row, const char* text) {
  // A 20-character text on an 80-column row would start at column 30. A text wider than the row
  // gives a column of 0 or less, and put_at then starts it at column 0.
  show_message_at(row, (SCREEN_COLS - static_cast<int>(std::strlen(text))) / 2, text);
}

void flash_message(int row, int col, const char* text) {
  show_message_at(row, col, text);
  set_cursor(row, 0);
  // Covers the leading blanks and the text: 12 cells for two characters at column 10. The erasure
  // appears when the screen is next presented.
  put_blanks(col + static_cast<int>(std::strlen(text)));
}

int read_choice(const char* set, bool bell_on_other) {
  for (;;) {
    int key = to_capital(read_key());
    // Both bounds matter: strchr would find 0 at the set's terminator, and it narrows its argument
    // to a char, so 0x141 would match 'A'. Letters in the set must be capitals, as the key has
    // been made one.
    if (key > 0 && key < 256 && std::strchr(set, key)) return key;
    if (bell_on_other) ring_bell();
  }
}

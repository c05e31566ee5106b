#include "records/record_form.h"

#include "console/console.h"
#include "console/input.h"
#include "text/composition.h"

// A combining mark typed after a letter makes one letter with it, where
// the code page has one: the letter at byte, shown at row and col (just
// past it) in its place. Whether the key went so.
static bool composed_with(char* byte, int key, const CodePage& code_page, int row, int col) {
  std::optional<unsigned char> letter =
      composed_byte(static_cast<unsigned char>(*byte), key, &code_page);
  if (!letter) return false;
  *byte = static_cast<char>(*letter);
  set_cursor(row, col);
  retype_last(*letter, code_page);
  return true;
}

// The letter the byte at pos is part of (its base and the marks stored
// after it) shown again in place, once a byte of it changed.
static void show_letter(const char* value, int width, int pos, const CodePage& code_page, int row,
                        int col) {
  const auto is_mark = [&](int k) {
    return is_combining_mark(code_page.character(static_cast<unsigned char>(value[k])));
  };
  int first = pos, end = pos + 1;
  while (first > 0 && is_mark(first)) first--;
  while (end < width && is_mark(end)) end++;
  set_cursor(row, col + first);
  put_stored_text(value + first, end - first, code_page);
}

// A field's value where the form is at: width bytes shown from row, col.
struct FieldAt {
  char* value;
  int width;
  int pos;  // the cursor's byte
  int row, col;
};

enum class Change { None, RubbedOut, TypedByte, TypedLetter };

// Backspace, or a character the field takes, at the cursor: the value and
// the screen changed and the cursor moved as the key says; None for any
// other key.
static Change change_value(FieldAt& at, int key, const CodePage& code_page, const char* rubout) {
  if (key == KEY_BACKSPACE && at.pos > 0) {
    at.pos--;
    const auto byte = static_cast<unsigned char>(at.value[at.pos]);
    const bool mark = is_combining_mark(code_page.character(byte));
    at.value[at.pos] = ' ';
    put_text(rubout);
    // The letter it marked shows as it is now.
    if (mark && at.pos > 0) show_letter(at.value, at.width, at.pos - 1, code_page, at.row, at.col);
    return Change::RubbedOut;
  }
  if (std::optional<unsigned char> byte = typed_byte(key, &code_page); byte && at.pos < at.width) {
    at.value[at.pos] = static_cast<char>(*byte);
    show_letter(at.value, at.width, at.pos++, code_page, at.row, at.col);
    return Change::TypedByte;
  }
  std::optional<std::string> bytes = typed_letter_bytes(key, code_page);
  if (!bytes || at.pos + static_cast<int>(bytes->size()) > at.width) return Change::None;
  bytes->copy(at.value + at.pos, bytes->size());
  show_letter(at.value, at.width, at.pos, code_page, at.row, at.col);
  at.pos += static_cast<int>(bytes->size());
  return Change::TypedLetter;
}

FormOutcome edit_form(const Database& db, char* record, const FormStyle& style) {
  int field = 0, pos = 0;
  bool typed = false;
  const int last = db.field_count() - 1;
  // The character typed last, while the cursor has not been moved since: a
  // combining mark typed next makes one letter with it.
  int typed_field = -1, typed_pos = 0;
  for (;;) {
    const int row = style.first_row + field;
    set_cursor(row, style.value_col + pos);
    int key = read_key();
    const int width = db.field_defs()[field].width;
    if (typed_field >= 0 &&
        composed_with(record + db.field_offset(typed_field) + typed_pos, key, db.code_page(),
                      style.first_row + typed_field, style.value_col + typed_pos + 1))
      continue;
    typed_field = -1;
    FieldAt at{record + db.field_offset(field), width, pos, row, style.value_col};
    if ((key == KEY_ENTER || key == KEY_DOWN) && field < last) {
      field++;
      pos = 0;
    } else if (key == KEY_ENTER && style.enter_completes) {
      return {FormEnd::Completed, typed};
    } else if (key == KEY_UP && field > 0) {
      field--;
      pos = 0;
    } else if (key == KEY_LEFT && pos > 0) {
      pos--;
    } else if (key == KEY_RIGHT && pos < width - 1) {
      pos++;
    } else if (const Change change = change_value(at, key, db.code_page(), style.rubout);
               change != Change::None) {
      pos = at.pos;
      typed = typed || change != Change::RubbedOut;
      if (change == Change::TypedByte) {
        typed_field = field;
        typed_pos = pos - 1;
      }
    } else if (key == KEY_F1) {
      return {FormEnd::F1, typed};
    } else if (key == KEY_F2 && style.f2_ends) {
      return {FormEnd::F2, typed};
    }
    // A field typed full hands over to the next; the last keeps the cursor
    // just past its value.
    if (pos == db.field_defs()[field].width && field < last) {
      field++;
      pos = 0;
    }
  }
}

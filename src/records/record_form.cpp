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
    char* value = record + db.field_offset(field);
    if (typed_field >= 0 &&
        composed_with(record + db.field_offset(typed_field) + typed_pos, key, db.code_page(),
                      style.first_row + typed_field, style.value_col + typed_pos + 1))
      continue;
    typed_field = -1;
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
    } else if (key == KEY_BACKSPACE && pos > 0) {
      pos--;
      const bool mark =
          is_combining_mark(db.code_page().character(static_cast<unsigned char>(value[pos])));
      value[pos] = ' ';
      put_text(style.rubout);
      // The letter it marked shows as it is now.
      if (mark && pos > 0) show_letter(value, width, pos - 1, db.code_page(), row, style.value_col);
    } else if (std::optional<unsigned char> byte = typed_byte(key, &db.code_page());
               byte && pos < width) {
      value[pos] = static_cast<char>(*byte);
      show_letter(value, width, pos, db.code_page(), row, style.value_col);
      typed_field = field;
      typed_pos = pos;
      pos++;
      typed = true;
    } else if (std::optional<std::string> bytes = typed_letter_bytes(key, db.code_page());
               bytes && pos + static_cast<int>(bytes->size()) <= width) {
      bytes->copy(value + pos, bytes->size());
      show_letter(value, width, pos, db.code_page(), row, style.value_col);
      pos += static_cast<int>(bytes->size());
      typed = true;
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

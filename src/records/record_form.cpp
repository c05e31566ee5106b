#include "records/record_form.h"

#include "console/console.h"
#include "console/input.h"

FormOutcome edit_form(const Database& db, char* record, const FormStyle& style) {
  int field = 0, pos = 0;
  bool typed = false;
  const int last = db.field_count() - 1;
  // The character typed last, while the cursor has not been moved since: a
  // combining mark typed next makes one letter with it.
  int typed_field = -1, typed_pos = 0;
  for (;;) {
    set_cursor(style.first_row + field, style.value_col + pos);
    int key = read_key();
    const int width = db.field_defs()[field].width;
    char* value = record + db.field_offset(field);
    char* typed_byte_at =
        typed_field < 0 ? nullptr : record + db.field_offset(typed_field) + typed_pos;
    std::optional<unsigned char> letter =
        typed_byte_at
            ? composed_byte(static_cast<unsigned char>(*typed_byte_at), key, &db.code_page())
            : std::nullopt;
    if (letter) {
      *typed_byte_at = static_cast<char>(*letter);
      set_cursor(style.first_row + typed_field, style.value_col + typed_pos + 1);
      retype_last(*letter, db.code_page());
      continue;
    }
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
      value[pos] = ' ';
      put_text(style.rubout);
    } else if (std::optional<unsigned char> byte = typed_byte(key, &db.code_page());
               byte && pos < width) {
      put_typed(key);
      value[pos] = static_cast<char>(*byte);
      typed_field = field;
      typed_pos = pos;
      pos++;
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

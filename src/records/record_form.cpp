#include "records/record_form.h"

#include "console/console.h"
#include "console/input.h"

FormEnd edit_form(const Database& db, char* record, const FormStyle& style, bool* typed) {
  int field = 0, pos = 0;
  const int last = db.field_count() - 1;
  for (;;) {
    set_cursor(style.first_row + field, style.value_col + pos);
    int key = read_key();
    const int width = db.field_defs()[field].width;
    char* value = record + db.field_offset(field);
    if ((key == KEY_ENTER || key == KEY_DOWN) && field < last) {
      field++;
      pos = 0;
    } else if (key == KEY_ENTER && style.enter_completes) {
      return FormEnd::Completed;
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
      pos++;
      *typed = true;
    } else if (key == KEY_F1) {
      return FormEnd::F1;
    } else if (key == KEY_F2 && style.f2_ends) {
      return FormEnd::F2;
    }
    // A field typed full hands over to the next; the last keeps the cursor
    // just past its value.
    if (pos == db.field_defs()[field].width && field < last) {
      field++;
      pos = 0;
    }
  }
}

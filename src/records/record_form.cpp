#include "records/record_form.h"

#include "console/console.h"
#include "dbfile/schema.h"

FormEnd edit_form(char* record, const FormStyle& style, bool* typed) {
  int field = 0, pos = 0;
  const int last = field_count - 1;
  for (;;) {
    set_cursor(style.first_row + field, style.value_col + pos);
    int key = read_key();
    int width = field_defs[field].width;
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
      record[field_offset(field) + pos] = ' ';
      put_text(style.rubout);
    } else if (key >= 32 && key <= 126 && pos < width) {
      put_char(static_cast<char>(key));
      record[field_offset(field) + pos] = static_cast<char>(key);
      pos++;
      *typed = true;
    } else if (key == KEY_F1) {
      return FormEnd::F1;
    } else if (key == KEY_F2 && style.f2_ends) {
      return FormEnd::F2;
    }
    // A field typed full hands over to the next; the last keeps the cursor
    // just past its value.
    if (pos == field_defs[field].width && field < last) {
      field++;
      pos = 0;
    }
  }
}

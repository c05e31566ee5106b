#include "dbfile/record_file.h"

#include "console/console.h"
#include "console/input.h"

static void put_blanks(int n) {
  for (int i = 0; i < n; i++) put_char(' ');
}

void show_cannot_locate(const char* file_name, int indent) {
  clear_window(3, 0, 21, 79);
  set_cursor(7, 0);
  put_blanks(indent);
  put_text("*** FATAL ERROR ***\n\n");
  put_char(7);
  put_blanks(indent - 3);
  put_formatted("CANNOT LOCATE \"%s\"", file_name);
  message_pause();
}

void show_no_fields() {
  cursor_off();
  clear_window(3, 0, 21, 79);
  set_cursor(9, 0);
  show_timed_message("                         *** NO FIELDS IN DATABASE ***");
}

#include "records/record_number.h"

#include "console/console.h"
#include "console/input.h"

long ask_record_number(const char* prompt_line) {
  set_cursor(21, 0);
  put_text(prompt_line);
  long n = 0;
  cursor_on();
  read_line("%ld", &n);
  cursor_off();
  return n;
}

void show_out_of_range() {
  set_cursor(21, 0);
  put_text("                          *** RECORD OUT OF RANGE ***");
  put_char(7);
  message_pause();
}

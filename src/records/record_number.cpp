#include "records/record_number.h"

#include "console/console.h"
#include "console/input.h"

long ask_record_number(int col, const char* prompt) {
  put_at(21, col, prompt);
  long n = 0;
  cursor_on();
  read_line("%ld", &n);
  cursor_off();
  return n;
}

void show_out_of_range() {
  put_at(21, 26, "*** RECORD OUT OF RANGE ***");
  put_char(7);
  message_pause();
}

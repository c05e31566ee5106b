/*
 * Prompts for and shows record numbers at fixed screen rows; checking the range is left to the
 * callers.
 */
#include "records/record_number.h"

#include "console/console.h"
#include "console/input.h"

long ask_record_number(int col, const char* prompt) {
  put_at(21, col, prompt);
  cursor_on();
  // No number reads as 0, below the first record.
  const long n = read_line_number().value_or(0);
  cursor_off();
  return n;
}

void show_out_of_range() {
  put_at(21, 26, "*** RECORD OUT OF RANGE ***");
  ring_bell();
  message_pause();
}

void show_record_number(long n) {
  set_cursor(6, 10);
  clear_to_eol();
  put_formatted("Record #%ld      ", n);
}

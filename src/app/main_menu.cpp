/*
 * Draws the menu, waits for a digit and runs the screen it picks, again and again until '8' blanks
 * the display and returns.
 */
#include "app/main_menu.h"

#include "console/console.h"
#include "define/define.h"
#include "records/records.h"
#include "report/report.h"
#include "sortscreen/sort.h"

int main_menu() {
  static const char* const choices[] = {"1>  Create database...", "2>  Add Records.......",
                                        "3>  Print Records.....", "4>  Display Records...",
                                        "5>  Sort Records......", "6>  Edit Records......",
                                        "7>  Field Info........", "8>  Exit to Dos......."};
  clear_screen();
  put_at(0, 27, "QUARTOLE - VER 1.0, 1983");
  put_at(1, 32, "By Quillmantor");
  set_cursor(2, 0);
  draw_rule();
  for (int i = 0; i < 8; i++) put_at(6 + i, 27, choices[i]);
  put_at(15, 31, "Selection -> ");
  cursor_on();
  // Compared as characters: any key code outside '1' to '8' rings the bell and the wait goes on.
  int key;
  while ((key = read_key()) < '1' || key > '8') ring_bell();
  cursor_off();
  return key;
}

void run_program() {
  // In menu order, since the key is the index: '3' - '1' is 2, print_records. '8' has no entry, so
  // the loop must break before the lookup.
  static void (*const screens[])() = {create_database, add_records,  print_records, display_records,
                                      sort_records,    edit_records, field_info};
  clear_screen();
  set_cursor(0, 0);
  for (;;) {
    cursor_off();
    int key = main_menu();
    if (key == '8') break;
    screens[key - '1']();
  }
  clear_screen();
  set_cursor(0, 0);
  cursor_on();
}

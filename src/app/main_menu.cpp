#include "app/main_menu.h"

#include "console/console.h"
#include "define/define.h"
#include "records/records.h"
#include "report/report.h"
#include "sort/sort.h"

int main_menu() {
  clear_screen();
  set_cursor(0, 0);
  put_text("                           QUARTOLE - VER 1.0, 1983\n");
  put_text("                                By Quillmantor\n");
  draw_rule();
  put_text("\n\n\n");
  put_text("                           1>  Create database...\n");
  put_text("                           2>  Add Records.......\n");
  put_text("                           3>  Print Records.....\n");
  put_text("                           4>  Display Records...\n");
  put_text("                           5>  Sort Records......\n");
  put_text("                           6>  Edit Records......\n");
  put_text("                           7>  Field Info........\n");
  put_text("                           8>  Exit to Dos.......\n");
  put_text("\n");
  put_text("                               Selection -> ");
  cursor_on();
  int key;
  while ((key = read_key()) < '1' || key > '8') put_char(7);
  cursor_off();
  return key;
}

void run_program() {
  static int (*const screens[])() = {create_database, add_records,  print_records, display_records,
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

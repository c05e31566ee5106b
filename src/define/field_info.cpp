// Menu choice 7: lists the fields of a database with their widths.
#include "console/console.h"
#include "dbfile/schema.h"
#include "define/define.h"
#include "opening/open_database.h"

int field_info() {
  clear_screen();
  set_cursor(0, 0);
  cursor_off();
  put_text("                              FIELD INFORMATION\n");
  draw_rule();
  put_char('\n');
  if (!open_database()) return 0;
  cursor_off();
  clear_window(3, 0, 21, 79);
  set_cursor(5, 0);
  put_text("                   Field Name                   Field Width\n");
  put_text("                   ----------                   -----------\n\n");
  for (int k = 0; k < field_count; k++)
    put_formatted("                   %-15s                  %2d\n", field_defs[k].name,
                  field_defs[k].width);
  set_cursor(22, 0);
  draw_rule();
  put_char('\n');
  put_text("                           Press any key to continue");
  read_key();
  return 0;
}

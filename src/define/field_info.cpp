// Menu choice 7: lists the fields of a database with their widths.
#include "console/console.h"
#include "dbfile/schema.h"
#include "define/define.h"
#include "opening/open_database.h"
#include "opening/record_screen.h"

int field_info() {
  clear_screen();
  cursor_off();
  put_at(0, 30, "FIELD INFORMATION");
  set_cursor(1, 0);
  draw_rule();
  put_char('\n');
  if (!open_database()) return 0;
  cursor_off();
  clear_window(3, 0, 21, 79);
  put_at(5, 19, "Field Name                   Field Width");
  put_at(6, 19, "----------                   -----------");
  for (int k = 0; k < field_count; k++)
    put_formatted_at(8 + k, 19, "%-15s                  %2d", field_defs[k].name,
                     field_defs[k].width);
  draw_legend(27, "Press any key to continue");
  read_key();
  return 0;
}

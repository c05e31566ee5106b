// Menu choice 7: lists the fields of a database with their widths.
#include "console/console.h"
#include "define/define.h"
#include "opening/open_database.h"
#include "opening/record_screen.h"

// Lists fields from row 8 down, one per row, the name padded to 15 columns and the width
// right-aligned in two, then waits for a key. Without a database it returns at once; one without
// fields shows just the headings.
void field_info() {
  clear_screen();
  cursor_off();
  put_at(0, 30, "FIELD INFORMATION");
  set_cursor(1, 0);
  draw_rule();
  put_char('\n');
  std::optional<Database> db = open_database();
  if (!db) return;
  cursor_off();
  clear_work_area();
  put_at(5, 19, "Field Name                   Field Width");
  put_at(6, 19, "----------                   -----------");
  for (int k = 0; k < db->field_count(); k++) {
    const FieldDef& field = db->field_defs()[k];
    put_formatted_at(8 + k, 19, "%-15s                  %2d", field.name.c_str(), field.width);
  }
  draw_legend(27, "Press any key to continue");
  read_key();
}

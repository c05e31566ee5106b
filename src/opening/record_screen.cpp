#include "opening/record_screen.h"

#include "console/console.h"
#include "console/input.h"
#include "dbfile/record_file.h"
#include "dbfile/schema.h"
#include "opening/open_database.h"

static void show_no_fields() {
  clear_window(3, 0, 21, 79);
  show_centred_message(9, "*** NO FIELDS IN DATABASE ***");
}

int start_record_screen(int col, const char* title) {
  clear_screen();
  cursor_off();
  put_at(0, col, title);
  set_cursor(1, 0);
  draw_rule();
  if (!open_database()) return 0;
  int length = record_length();
  if (length == 0) show_no_fields();
  return length;
}

static void show_cannot_locate(const char* file_name, int indent) {
  clear_window(3, 0, 21, 79);
  put_at(7, indent, "*** FATAL ERROR ***");
  put_char(7);
  put_formatted_at(9, indent - 3, "CANNOT LOCATE \"%s\"", file_name);
  message_pause();
}

std::unique_ptr<File> open_record_file(OpenMode mode, bool exclusive, int indent) {
  std::unique_ptr<File> file;
  switch (open_locked(record_file_name(), mode, exclusive, &file)) {
    case LockedOpen::Ok:
      return file;
    case LockedOpen::Missing:
      show_cannot_locate(record_file_name().c_str(), indent);
      return nullptr;
    case LockedOpen::InUse:
      show_in_use();
      return nullptr;
  }
  return nullptr;
}

void show_in_use() {
  clear_window(3, 0, 21, 79);
  show_centred_message(9, "*** DATABASE IN USE BY ANOTHER PROGRAM ***");
}

void show_no_records(int column) {
  put_at(4, column, "*** NO RECORDS IN FILE ***");
  put_char(7);
  message_pause();
}

void draw_legend(int col, const char* legend) {
  set_cursor(22, 0);
  draw_rule();
  put_at(24, col, legend);
}

void show_record_error(const char* message) { show_centred_message(19, message); }

long count_records_or_say(File& file, int length) {
  long count = count_records(file, length);
  if (count < 0) show_record_error(READ_ERROR);
  return count;
}

#include "dbfile/record_file.h"

#include "console/console.h"
#include "console/input.h"
#include "dbfile/open_database.h"
#include "dbfile/schema.h"

static void put_blanks(int n) {
  for (int i = 0; i < n; i++) put_char(' ');
}

int start_record_screen(const char* title_line) {
  clear_screen();
  set_cursor(0, 0);
  cursor_off();
  put_text(title_line);
  draw_rule();
  if (!open_database()) return 0;
  int length = record_length();
  if (length == 0) show_no_fields();
  return length;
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

std::unique_ptr<File> open_record_file(OpenMode mode, bool exclusive, int indent) {
  std::string name = record_file_name();
  std::unique_ptr<File> file = file_system().open(name, mode);
  if (!file) {
    show_cannot_locate(name.c_str(), indent);
    return nullptr;
  }
  if (file->lock(exclusive) != 0) {
    file.reset();
    clear_window(3, 0, 21, 79);
    show_centred_message(9, "*** DATABASE IN USE BY ANOTHER PROGRAM ***");
    return nullptr;
  }
  return file;
}

void show_no_fields() {
  clear_window(3, 0, 21, 79);
  show_centred_message(9, "*** NO FIELDS IN DATABASE ***");
}

void show_record_error(const char* message) { show_centred_message(19, message); }

long count_records(File& file, int length) {
  long size = file.seek_end();
  if (size < 0) {
    show_record_error(READ_ERROR);
    return -1;
  }
  return record_count(size, length);
}

int read_record(File& file, long offset, char* record, int length) {
  if (file.seek(offset) != offset) return -1;
  return file.read(record, length) == length ? 0 : -1;
}

int write_record(File& file, long offset, const char* record, int length, const char* previous) {
  if (file.seek(offset) == offset && file.write(record, length) == length) return 0;
  if (previous && file.seek(offset) == offset) file.write(previous, length);
  return -1;
}

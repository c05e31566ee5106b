// Menu choice 2: appends records to the record file through a form.
#include <vector>

#include "console/console.h"
#include "dbfile/record_file.h"
#include "dbfile/schema.h"
#include "opening/open_database.h"
#include "opening/record_screen.h"
#include "records/record_form.h"
#include "records/records.h"

static void draw_form() {
  set_cursor(5, 0);
  for (int k = 0; k < field_count; k++) {
    put_formatted("%15s: ", field_defs[k].name);
    for (int i = 0; i < field_defs[k].width; i++) put_char('.');
    put_char('\n');
  }
}

// The number the next record will have: an incomplete last record is
// completed first and counts. -1 when the file's size cannot be learnt.
static long next_record_number(File& file, int length) {
  long size = file.seek_end();
  return size < 0 ? -1 : (size + length - 1) / length + 1;
}

int add_records() {
  const int length = start_record_screen(34, "ADD RECORDS");
  if (length == 0) return 0;
  cursor_off();
  std::unique_ptr<File> file = open_record_file(OpenMode::Write, true);
  if (!file) return 0;
  draw_legend(33, "<F1> = END");
  clear_window(3, 0, 21, 79);
  set_cursor(3, 0);
  long next = next_record_number(*file, length);
  if (next < 0) {
    show_record_error(READ_ERROR);
    return 0;
  }
  put_formatted_at(3, 8, "RECORD NUMBER %ld", next);

  std::vector<char> record(length);
  const FormStyle style = {5, 17, "\b.\b", true, false};
  for (;;) {
    std::fill(record.begin(), record.end(), ' ');
    bool typed = false;
    draw_form();
    cursor_on();
    FormEnd how = edit_form(record.data(), style, &typed);
    if (typed && append_record(*file, record.data(), length) != 0) {
      file->close();
      show_record_error(WRITE_ERROR);
      return 0;
    }
    if (how != FormEnd::Completed || !typed) break;
    cursor_off();
    clear_window(5, 0, 21, 79);
    set_cursor(3, 22);
    put_blanks(10);
    set_cursor(3, 22);
    put_formatted("%ld", next_record_number(*file, length));
  }
  cursor_off();
  if (file->sync() != 0 || file->close() != 0) show_record_error(WRITE_ERROR);
  return 0;
}

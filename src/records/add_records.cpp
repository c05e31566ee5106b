// Menu choice 2: appends records to the record file through a form.
#include <vector>

#include "console/console.h"
#include "dbfile/record_file.h"
#include "opening/record_screen.h"
#include "records/record_form.h"
#include "records/records.h"

static void draw_form(const Database& db) {
  set_cursor(5, 0);
  for (const FieldDef& field : db.field_defs()) {
    put_formatted("%15s: ", field.name.c_str());
    for (int i = 0; i < field.width; i++) put_char('.');
    put_char('\n');
  }
}

// The number the next record will have: an incomplete last record is
// completed first and counts.
static Result<long> next_record_number(File& file, int length) {
  Result<long> size = file.seek_end();
  if (!size.is_ok()) return size;
  return (*size + length - 1) / length + 1;
}

void add_records() {
  std::optional<Database> db = start_record_screen(34, "ADD RECORDS");
  if (!db) return;
  const int length = db->record_length();
  cursor_off();
  std::unique_ptr<File> file = open_record_file(*db, OpenMode::Write);
  if (!file) return;
  draw_legend(33, "<F1> = END");
  clear_work_area();
  set_cursor(3, 0);
  Result<long> next = next_record_number(*file, length);
  if (!next.is_ok()) {
    show_record_error(READ_ERROR);
    return;
  }
  put_formatted_at(3, 8, "RECORD NUMBER %ld", *next);

  std::vector<char> record(length);
  const FormStyle style = {
      .first_row = 5, .value_col = 17, .rubout = "\b.\b", .enter_completes = true};
  for (;;) {
    std::fill(record.begin(), record.end(), ' ');
    draw_form(*db);
    cursor_on();
    const FormOutcome form = edit_form(*db, record.data(), style);
    if (form.typed && !append_record(*file, record.data(), length).is_ok()) {
      file->close().ignore();  // the failed write is what is said
      show_record_error(WRITE_ERROR);
      return;
    }
    if (form.how != FormEnd::Completed || !form.typed) break;
    cursor_off();
    clear_rows(5, WORK_BOTTOM);
    set_cursor(3, 22);
    put_blanks(10);
    set_cursor(3, 22);
    // The append completed any stray bytes into a record of their own and
    // added one after them: the next number is one on.
    put_formatted("%ld", ++*next);
  }
  cursor_off();
  if (Status synced = file->sync(); !synced.is_ok() || !file->close().is_ok())
    show_record_error(WRITE_ERROR);
}

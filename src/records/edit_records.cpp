// Menu choice 6: rewrites chosen records in place through a form.
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "dbfile/journal.h"
#include "dbfile/record_file.h"
#include "opening/record_screen.h"
#include "records/record_form.h"
#include "records/record_number.h"
#include "records/records.h"

// Asks for a record number on row 21 until it is 0 or less (0 returned) or
// names a record.
static long ask_record(long count) {
  for (;;) {
    long n = ask_record_number(29, "Enter Record number: ");
    if (n <= 0) return 0;
    if (n <= count) return n;
    show_out_of_range();
    set_cursor(21, 0);
    clear_to_eol();
  }
}

static void show_record(const Database& db, long n, const char* record) {
  show_record_number(n);
  set_cursor(8, 9);
  for (int k = 0; k < db.field_count(); k++) {
    put_char(':');
    put_stored_text(record, db.field_defs()[k].width, db.code_page());
    record += db.field_defs()[k].width;
    put_char(':');
    set_cursor(9 + k, 9);
  }
}

void edit_records() {
  std::optional<Database> db = start_record_screen(33, "EDIT RECORDS");
  if (!db) return;
  const int length = db->record_length();
  cursor_off();
  std::unique_ptr<File> file = open_record_file(*db, OpenMode::ReadWrite, 29);
  if (!file) return;
  clear_work_area();
  const Result<long> counted = count_records_or_say(*file, length);
  if (!counted.is_ok()) return;
  const long count = *counted;
  if (count == 0) {
    show_no_records(27);
    return;
  }
  draw_legend(24, "<F1> = Next Record    <F2> = End");
  std::vector<char> record(length), original(length);
  const FormStyle style = {.first_row = 8, .value_col = 10, .rubout = "\b \b", .f2_ends = true};
  for (;;) {
    long n = ask_record(count);
    if (n == 0) break;
    clear_work_area();
    long offset = record_offset(n, length);
    // A record that cannot be read whole is not edited: writing it back
    // would put stale bytes over it.
    if (!read_record(*file, offset, original.data(), length).is_ok()) {
      show_record_error(READ_ERROR);
      return;
    }
    record = original;
    show_record(*db, n, record.data());
    set_cursor(8, 10);
    cursor_on();
    const FormEnd how = edit_form(*db, record.data(), style).how;
    cursor_off();
    // On disk before the screen goes on, and whole: the old record or the
    // new one, whatever stops the program.
    if (!rewrite_record(*db, *file, n - 1, record.data(), original.data()).is_ok()) {
      show_record_error(WRITE_ERROR);
      return;
    }
    clear_work_area();
    if (how == FormEnd::F2) break;
  }
  if (Status synced = file->sync(); !synced.is_ok() || !file->close().is_ok())
    show_record_error(WRITE_ERROR);
}

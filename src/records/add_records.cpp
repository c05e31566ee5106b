// Menu choice 2: appends records to the record file through a form.
#include <vector>

#include "console/console.h"
#include "dbfile/journal.h"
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

// The record appended under the append journal: a power cut that keeps
// the file's new size but not its bytes (zeros where the record was to be)
// leaves the journal, and the next opener cuts the file back to the records
// before. Where the append fails and the file is cut back as it was, the
// journal goes; where it is not, the journal stays for the next writer,
// this screen's next record among them, to cut back what is left.
static Status append_journalled(const Database& db, File& file, const char* record) {
  const Result<long> before = file.seek_end();
  if (!before.is_ok()) return before.status();
  if (Status begun = begin_append(db, file); !begun.is_ok()) return begun;
  Status written = append_record(file, record, db.record_length());
  if (written.is_ok()) return end_change(db, DatabaseFile::AppendJournal);
  if (const Result<long> now = file.seek_end(); now.is_ok() && *now == *before)
    end_change(db, DatabaseFile::AppendJournal).ignore();  // the write's failure is what is said
  return written;
}

// Appends one record under the writers' lock, held for the append alone
// (settled, appended, synced, let go), so that nobody waits on a person
// at the form: the number of the record after it, the file's at that
// moment; none where the file could not be had or written (said already).
static std::optional<long> append_one(const Database& db, const std::vector<char>& record) {
  std::unique_ptr<File> file = open_record_file(db, OpenMode::Write);
  if (!file) return std::nullopt;
  const int length = db.record_length();
  Status written = append_journalled(db, *file, record.data());
  Result<long> next = written.is_ok() ? next_record_number(*file, length) : written;
  if (Status closed = file->close(); next.is_ok() && !closed.is_ok()) next = closed;
  if (!next.is_ok()) {
    show_record_error(WRITE_ERROR);
    return std::nullopt;
  }
  return *next;
}

void add_records() {
  std::optional<Database> db = start_record_screen(34, "ADD RECORDS");
  if (!db) return;
  const int length = db->record_length();
  cursor_off();
  // The number shown is the file's as it is read, under the readers' lock,
  // let go before the form waits for keys.
  std::unique_ptr<File> file = open_record_file(*db, OpenMode::Read);
  if (!file) return;
  Result<long> next = next_record_number(*file, length);
  file.reset();
  draw_legend(33, "<F1> = END");
  clear_work_area();
  set_cursor(3, 0);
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
    if (form.typed) {
      cursor_off();
      const std::optional<long> after = append_one(*db, record);
      if (!after) return;
      *next = *after;
    }
    if (form.how != FormEnd::Completed || !form.typed) break;
    cursor_off();
    clear_rows(5, WORK_BOTTOM);
    set_cursor(3, 22);
    put_blanks(10);
    set_cursor(3, 22);
    // The record went to the end of the file as it was then, which other
    // programs may have added to: the next number is the file's.
    put_formatted("%ld", *next);
  }
  cursor_off();
}

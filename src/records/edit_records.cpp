// Menu choice 6: rewrites chosen records in place through a form.
#include <optional>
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

// The records there are now, under the readers' lock let go at once: none
// where the file could not be had or read (said already).
static std::optional<long> count_now(const Database& db) {
  std::unique_ptr<File> file = open_record_file(db, OpenMode::Read, 29);
  if (!file) return std::nullopt;
  const Result<long> counted = count_records_or_say(*file, db.record_length());
  if (!counted.is_ok()) return std::nullopt;
  return *counted;
}

// Record n as it is now, and which file it is of, under the readers' lock
// let go at once; the read error said where it cannot be read whole.
struct SeenRecord {
  std::vector<char> bytes;
  FileInfo file;
};
static std::optional<SeenRecord> read_now(const Database& db, long n) {
  std::unique_ptr<File> file = open_record_file(db, OpenMode::Read, 29);
  if (!file) return std::nullopt;
  SeenRecord seen{std::vector<char>(db.record_length()), {}};
  Status read = read_record(*file, record_offset(n, db.record_length()), seen.bytes.data(),
                            db.record_length());
  Result<FileInfo> which = file->identity();
  if (read.is_ok() && !which.is_ok()) read = which.status();
  if (!read.is_ok()) {
    show_record_error(READ_ERROR);
    return std::nullopt;
  }
  seen.file = *which;
  return seen;
}

// How writing an edited record back went.
enum class WrittenBack { Written, Changed, Failed };

// The edited record n written over itself under the writers' lock, held
// for the write alone, only where the file is still the one it was read
// from and the record still holds the bytes shown: another program's
// change since is never written over.
static WrittenBack write_back(const Database& db, long n, const SeenRecord& shown,
                              const std::vector<char>& record) {
  const int length = db.record_length();
  std::unique_ptr<File> file = open_record_file(db, OpenMode::ReadWrite, 29);
  if (!file) return WrittenBack::Failed;
  std::vector<char> there(length);
  Result<FileInfo> which = file->identity();
  Status read = which.is_ok() ? Status() : which.status();
  if (read.is_ok() && which->same_file(shown.file))
    read = read_record(*file, record_offset(n, length), there.data(), length);
  // A record the file no longer reaches was changed as much as one of
  // other bytes; a read that fails is said as such.
  if (!read.is_ok() && read.code() != Status::Code::Invalid) {
    show_record_error(READ_ERROR);
    return WrittenBack::Failed;
  }
  if (!read.is_ok() || !which->same_file(shown.file) || there != shown.bytes)
    return WrittenBack::Changed;
  // On disk before the screen goes on, and whole: the old record or the
  // new one, whatever stops the program.
  Status written = rewrite_record(db, *file, n - 1, record.data(), shown.bytes.data());
  if (Status closed = file->close(); written.is_ok()) written = closed;
  if (written.is_ok()) return WrittenBack::Written;
  show_record_error(WRITE_ERROR);
  return WrittenBack::Failed;
}

void edit_records() {
  std::optional<Database> db = start_record_screen(33, "EDIT RECORDS");
  if (!db) return;
  cursor_off();
  std::optional<long> count = count_now(*db);
  if (!count) return;
  clear_work_area();
  if (*count == 0) {
    show_no_records(27);
    return;
  }
  draw_legend(24, "<F1> = Next Record    <F2> = End");
  const FormStyle style = {.first_row = 8, .value_col = 10, .rubout = "\b \b", .f2_ends = true};
  for (;;) {
    long n = ask_record(*count);
    if (n == 0) break;
    clear_work_area();
    // A record that cannot be read whole is not edited: writing it back
    // would put stale bytes over it.
    std::optional<SeenRecord> shown = read_now(*db, n);
    if (!shown) return;
    std::vector<char> record = shown->bytes;
    show_record(*db, n, record.data());
    set_cursor(8, 10);
    cursor_on();
    const FormEnd how = edit_form(*db, record.data(), style).how;
    cursor_off();
    // No lock is held while a person types: the record is written back
    // only where nobody changed it meanwhile; else it is shown as it is now.
    const WrittenBack back = write_back(*db, n, *shown, record);
    if (back == WrittenBack::Failed) return;
    if (back == WrittenBack::Changed) {
      count = count_now(*db);
      if (!count) return;
      std::optional<SeenRecord> now;
      if (n <= *count && !(now = read_now(*db, n))) return;
      clear_work_area();
      if (now) show_record(*db, n, now->bytes.data());
      show_centred_message(21, "*** RECORD CHANGED BY ANOTHER PROGRAM ***");
      set_cursor(21, 0);
      clear_to_eol();
    }
    clear_work_area();
    if (how == FormEnd::F2) break;
    count = count_now(*db);
    if (!count) return;
  }
}

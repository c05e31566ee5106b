// Menu choice 4: browses the records one at a time.
#include <algorithm>
#include <optional>
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "dbfile/record_file.h"
#include "opening/record_screen.h"
#include "records/record_number.h"
#include "records/records.h"
#include "text/capitals.h"

// Shows the record at offset on rows 6 and 8 on, where it can be read.
static Status show_record(const Database& db, File& file, long offset, char* record) {
  const int length = db.record_length();
  set_cursor(6, 10);
  if (Status read = read_record(file, offset, record, length); !read.is_ok()) return read;
  show_record_number(offset / length + 1);
  set_cursor(8, 10);
  const char* p = record;
  for (int k = 0; k < db.field_count(); k++) {
    put_stored_text(p, db.field_defs()[k].width, db.code_page());
    p += db.field_defs()[k].width;
    set_cursor(9 + k, 10);
  }
  return {};
}

// Asks for a record number on row 21; the new offset, or the old one.
static long ask_record(long offset, long count, int length) {
  long n = ask_record_number(29, "Enter Record Number: ");
  if (n >= 1 && n <= count)
    offset = record_offset(n, length);
  else
    show_out_of_range();
  // The message and any digits typed beyond it.
  set_cursor(21, 26);
  clear_to_eol();
  return offset;
}

// The file as it is now, under the readers' lock let go at once: its count
// as TOTAL RECORDS, and the record at offset (the last, where the file has
// shrunk below it since). The count; none where the file could not be had
// or read (said already), 0 where it holds no record (said too).
static std::optional<long> show_now(const Database& db, long* offset, char* record, bool first) {
  const int length = db.record_length();
  std::unique_ptr<File> file = open_record_file(db, OpenMode::Read);
  if (!file) return std::nullopt;
  if (first) {
    clear_work_area();
    draw_legend(7, "<E>ND   <N>EXT RECORD   <P>REVIOUS RECORD   <S>PECIFIC RECORD");
  }
  const Result<long> counted = count_records_or_say(*file, length);
  if (!counted.is_ok()) return std::nullopt;
  if (*counted == 0) {
    if (!first) clear_work_area();
    show_no_records(26);
    return 0;
  }
  put_formatted_at(4, 31, "TOTAL RECORDS = %ld", *counted);
  clear_to_eol();
  *offset = std::min(*offset, (*counted - 1) * length);
  if (!show_record(db, *file, *offset, record).is_ok()) {
    show_record_error(READ_ERROR);
    return std::nullopt;
  }
  return *counted;
}

void display_records() {
  std::optional<Database> db = start_record_screen(32, "DISPLAY RECORDS");
  if (!db) return;
  const int length = db->record_length();
  cursor_off();
  std::vector<char> record(length);
  long offset = 0;
  // No lock is held while the record is looked at: each is read as the
  // file is when it is asked for.
  std::optional<long> count = show_now(*db, &offset, record.data(), true);
  while (count && *count > 0) {
    int key = to_capital(read_key());
    if (key == 'E') return;
    if (key == 'N' && (offset + length) / length != *count) {
      offset += length;
    } else if (key == 'P' && offset >= length) {
      offset -= length;
    } else if (key == 'S') {
      offset = ask_record(offset, *count, length);
    } else {
      ring_bell();
      continue;
    }
    count = show_now(*db, &offset, record.data(), false);
  }
}

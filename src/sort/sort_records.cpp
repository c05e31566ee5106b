// Menu choice 5: reorders the record file in place on one field.

#include "console/console.h"
#include "console/input.h"
#include "dbfile/schema.h"
#include "opening/field_prompt.h"
#include "opening/open_database.h"
#include "opening/record_screen.h"
#include "sort/sort.h"
#include "sort/sort_engine.h"

// True when the direction was answered; the answer says which.
static bool ask_direction(bool* ascending) {
  cursor_off();
  clear_window(3, 0, 21, 79);
  put_at(5, 25, "<A>cending or <D>ecending: ");
  cursor_on();
  char answer = 0;
  int got = read_line("%c", &answer);
  cursor_off();
  if (got != 1) return false;
  *ascending = answer != 'D' && answer != 'd';
  return true;
}

// The direction stays as answered while the field is asked again.
static void invalid_sort_field() {
  show_message_at(9, 27, "*** INVALID FIELD NAME ***");
  clear_window(7, 0, 24, 79);
}

// Asks until a field is named; false when no word was typed.
static bool ask_field(int* offset, int* width) {
  char word[16];
  if (ask_field_name(26, "Sort Field: ", word, offset, width, invalid_sort_field)) return true;
  cursor_off();
  return false;
}

int sort_records() {
  const int length = start_record_screen(33, "SORT RECORDS");
  if (length == 0) return 0;
  std::unique_ptr<File> file = open_record_file(OpenMode::ReadWrite, true, 29);
  if (!file) return 0;
  long count = count_records_or_say(*file, length);
  file.reset();
  if (count < 0) return 0;
  clear_window(3, 0, 21, 79);

  sort_keys[0] = {0, 0, true, true};
  sort_keys[1] = {END_OF_KEYS, 0, false, false};
  bool ascending;
  if (!ask_direction(&ascending)) return 0;
  sort_keys[0].ascending = ascending;
  int offset, width;
  if (!ask_field(&offset, &width)) return 0;
  sort_keys[0].offset = static_cast<uint16_t>(offset);
  sort_keys[0].length = static_cast<uint16_t>(width);

  file = open_record_file(OpenMode::ReadWrite, true, 29);
  if (!file) return 0;
  // Counted again under the lock the sort runs under: another copy may have
  // added records while the questions were asked.
  count = count_records_or_say(*file, length);
  if (count < 0) return 0;
  SortEngine engine(*file, length, count, record_file_name());
  if (!engine.has_slots()) {
    put_text("Error: insufficient memory for two records.");
    return 0;
  }
  put_at(10, 30, "Sorting............");
  SortResult result = engine.sort();
  if (result != SortResult::Ok)
    put_formatted("\n%s\n", result == SortResult::ReadError ? "Error on read" : "Error on Write");
  if (file->sync() != 0 || file->close() != 0) {
    show_record_error(WRITE_ERROR);
  } else if (result != SortResult::Ok) {
    // The engine's message stays long enough to be read.
    put_char(7);
    message_pause();
  }
  return 0;
}

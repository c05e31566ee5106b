// Menu choice 5: reorders the record file in place on one field.
#include "sort/sort_records.h"

#include <cstdlib>

#include "app/screens.h"
#include "console/console.h"
#include "console/input.h"
#include "dbfile/open_database.h"
#include "dbfile/record_file.h"
#include "dbfile/schema.h"
#include "sort/sort_engine.h"

static void* zeroed(size_t size) { return std::calloc(1, size); }
void* (*allocate_record_buffer)(size_t size) = zeroed;

// True when the direction was answered; the answer says which.
static bool ask_direction(bool* ascending) {
  cursor_off();
  clear_window(3, 0, 21, 79);
  set_cursor(5, 0);
  put_text("                         <A>cending or <D>ecending: ");
  cursor_on();
  char answer = 0;
  int got = read_line("%c", &answer);
  cursor_off();
  if (got != 1) return false;
  *ascending = answer != 'D' && answer != 'd';
  return true;
}

// Asks until a field is named; false when no word was typed.
static bool ask_field(int* offset, int* width) {
  for (;;) {
    set_cursor(7, 0);
    put_text("                          Sort Field: ");
    cursor_on();
    char word[16] = "";
    int got = read_line("%15s", word);
    cursor_off();
    if (got != 1 || word[0] == '\0') return false;
    for (char* p = word; *p; p++) *p = to_capital(*p);
    if (lookup_field(word, offset, width)) return true;
    put_char('\n');
    put_text("                           *** INVALID FIELD NAME ***");
    put_char(7);
    message_pause();
    clear_window(7, 0, 24, 79);
  }
}

// One pass over the records: true when no neighbours are out of order, so
// the sort would neither move nor write anything.
static bool in_order(long count) {
  for (long i = 0; i + 1 < count; i++)
    if (compare_records(i, i + 1) > 0 || sort_failed()) return false;
  return true;
}

int sort_records() {
  const int length = start_record_screen("                                 SORT RECORDS\n");
  if (length == 0) return 0;
  std::unique_ptr<File> file = open_record_file(OpenMode::ReadWrite, true, 29);
  if (!file) return 0;
  long count = count_records(*file, length);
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

  char* slot1 = static_cast<char*>(allocate_record_buffer(length));
  char* slot2 = slot1 ? static_cast<char*>(allocate_record_buffer(length)) : nullptr;
  if (!slot2) {
    put_text("Error: insufficient memory for two records.");
    std::free(slot1);
    return 0;
  }
  file = open_record_file(OpenMode::ReadWrite, true, 29);
  if (file) {
    begin_sort(*file, length, count, slot1, slot2);
    set_cursor(10, 0);
    put_text("                              Sorting............");
    if (!in_order(count) && !sort_failed()) quick_sort(count, compare_records, exchange_records);
    end_sort();
    bool failed = sort_failed();
    if (file->sync() != 0 || file->close() != 0) {
      show_record_error(WRITE_ERROR);
    } else if (failed) {
      // The engine's message stays long enough to be read.
      put_char(7);
      message_pause();
    }
  }
  std::free(slot1);
  std::free(slot2);
  return 0;
}

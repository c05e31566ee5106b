// Menu choice 5: reorders the record file on one field.
#include <optional>

#include "console/console.h"
#include "console/input.h"
#include "console/signals.h"
#include "opening/field_prompt.h"
#include "opening/record_screen.h"
#include "sort/sort_engine.h"
#include "sortscreen/sort.h"

// The direction as answered: ascending or not; none for an empty answer.
static std::optional<bool> ask_direction() {
  cursor_off();
  clear_work_area();
  put_at(5, 25, "<A>cending or <D>ecending: ");
  cursor_on();
  char answer = 0;
  bool got = read_line_char(&answer);
  cursor_off();
  if (!got) return std::nullopt;
  return answer != 'D' && answer != 'd';
}

// The direction stays as answered while the field is asked again.
static void invalid_sort_field() {
  show_message_at(9, 27, "*** INVALID FIELD NAME ***");
  clear_rows(7, LEGEND_ROW);
}

static const char* result_text(SortResult result) {
  switch (result) {
    case SortResult::ReadError:
      return "Error on read";
    case SortResult::WriteError:
      return "Error on Write";
    case SortResult::NoMemory:
      return "Error: insufficient memory to sort.";
    case SortResult::Ok:
    case SortResult::Stopped:
      break;
  }
  return nullptr;
}

void sort_records(const SortMemory& memory) {
  std::optional<Database> db = start_record_screen(33, "SORT RECORDS");
  if (!db) return;
  const int length = db->record_length();
  std::unique_ptr<File> file = open_record_file(*db, OpenMode::ReadWrite, 29);
  if (!file) return;
  long count = count_records_or_say(*file, length);
  file.reset();
  if (count < 0) return;
  clear_work_area();

  std::optional<bool> ascending = ask_direction();
  if (!ascending) return;
  std::optional<ChosenField> field = ask_field_name(*db, 26, "Sort Field: ", invalid_sort_field);
  if (!field) {
    cursor_off();
    return;
  }
  const SortKeys keys = SortKeys::one({.offset = static_cast<uint16_t>(field->offset),
                                       .length = static_cast<uint16_t>(field->width),
                                       .fold = true,
                                       .ascending = *ascending});

  file = open_record_file(*db, OpenMode::ReadWrite, 29);
  if (!file) return;
  // Counted again under the lock the sort runs under: another copy may have
  // added records while the questions were asked.
  count = count_records_or_say(*file, length);
  if (count < 0) return;
  SortEngine engine({*file, length, count, keys, db->file(DatabaseFile::Records),
                     db->file(DatabaseFile::Sorted), db->file(DatabaseFile::SortJournal)},
                    {.memory = memory, .stop_check = termination_pending});
  if (!engine.has_slots()) {
    put_text("Error: insufficient memory for two records.");
    return;
  }
  put_at(10, 30, "Sorting............");
  SortResult result = engine.sort();
  // A termination signal stopped it between two exchanges: it takes effect.
  if (result == SortResult::Stopped) safe_point();
  if (result == SortResult::NoMemory)
    put_formatted("\nError: insufficient memory to sort: %ld bytes needed.\n",
                  engine.memory_needed());
  else if (const char* text = result_text(result))
    put_formatted("\n%s\n", text);
  if (Status synced = file->sync(); !synced.is_ok() || !file->close().is_ok()) {
    show_record_error(WRITE_ERROR);
  } else if (result_text(result)) {
    // The engine's message stays long enough to be read.
    ring_bell();
    message_pause();
  }
}

void sort_records() { sort_records(SortMemory{}); }

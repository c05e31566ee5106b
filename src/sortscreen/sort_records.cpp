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
  const std::optional<char> answer = read_line_char();
  cursor_off();
  if (!answer) return std::nullopt;
  return *answer != 'D' && *answer != 'd';
}

// The direction stays as answered while the field is asked again.
static void invalid_sort_field() {
  show_message_at(9, 27, "*** INVALID FIELD NAME ***");
  clear_rows(7, LEGEND_ROW);
}

// The engine's message for how the sort went, by the failure's kind; none
// for a sort done or stopped. A journal the sort could not settle, a file
// it could not sync, a disk that filled: the records did not all go where
// they were written, which is a write's error to the user.
static const char* sort_failure_text(const Status& sorted) {
  switch (sorted.code()) {
    case Status::Code::Ok:
    case Status::Code::Stopped:
    case Status::Code::NoMemory:  // said with its figure
      return nullptr;
    case Status::Code::ReadFailed:
      return "Error on read";
    default:
      return "Error on Write";
  }
}

void sort_records(const SortMemory& memory) {
  std::optional<Database> db = start_record_screen(33, "SORT RECORDS");
  if (!db) return;
  const int length = db->record_length();
  std::unique_ptr<File> file = open_record_file(*db, OpenMode::ReadWrite, 29);
  if (!file) return;
  const bool counted = count_records_or_say(*file, length).is_ok();
  file.reset();
  if (!counted) return;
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
  const Result<long> count = count_records_or_say(*file, length);
  if (!count.is_ok()) return;
  SortEngine engine(
      {*file, length, *count, keys, db->file(DatabaseFile::Records), db->file(DatabaseFile::Sorted),
       db->file(DatabaseFile::SortJournal), db->db_name()},
      {.memory = memory, .stop_check = termination_pending});
  if (!engine.has_slots()) {
    put_text("Error: insufficient memory for two records.");
    return;
  }
  put_at(10, 30, "Sorting............");
  const Status sorted = engine.sort();
  // A termination signal stopped it between two exchanges: it takes effect.
  if (sorted.code() == Status::Code::Stopped) safe_point();
  const bool no_memory = sorted.code() == Status::Code::NoMemory;
  if (no_memory)
    put_formatted("\nError: insufficient memory to sort: %ld bytes needed.\n",
                  engine.memory_needed());
  else if (const char* text = sort_failure_text(sorted))
    put_formatted("\n%s\n", text);
  if (Status synced = file->sync(); !synced.is_ok() || !file->close().is_ok()) {
    show_record_error(WRITE_ERROR);
  } else if (no_memory || sort_failure_text(sorted)) {
    // The engine's message stays long enough to be read.
    ring_bell();
    message_pause();
  }
}

void sort_records() { sort_records(SortMemory{}); }

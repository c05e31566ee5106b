#include "opening/record_screen.h"

#include <cstring>

#include "console/console.h"
#include "console/input.h"
#include "console/signals.h"
#include "dbfile/record_file.h"
#include "opening/open_database.h"

std::optional<Database> start_record_screen(int col, const char* title) {
  clear_screen();
  cursor_off();
  put_at(0, col, title);
  set_cursor(1, 0);
  draw_rule();
  std::optional<Database> db = open_database();
  if (db && db->record_length() == 0) {
    clear_work_area();
    show_centred_message(9, "*** NO FIELDS IN DATABASE ***");
    return std::nullopt;
  }
  return db;
}

static void show_cannot_locate(const std::string& file_name, int indent) {
  clear_work_area();
  put_at(7, indent, "*** FATAL ERROR ***");
  ring_bell();
  put_formatted_at(9, indent - 3, "CANNOT LOCATE \"%s\"", file_name.c_str());
  message_pause();
}

// Seconds a screen waits for another program's lock (a quartole-csv
// command at work, say) before it says the database is in use.
constexpr int SCREEN_LOCK_WAIT = 5;
constexpr const char* WAITING = "*** WAITING FOR ANOTHER PROGRAM ***";

ScreenWait::ScreenWait(int row)
    : row_(row),
      wait_{.seconds = SCREEN_LOCK_WAIT,
            .waiting =
                [this](const std::string&) {
                  put_at(row_, (SCREEN_COLS - static_cast<int>(std::strlen(WAITING))) / 2, WAITING);
                  present_and_pause();
                  shown_ = true;
                },
            // Ctrl-C ends the wait at once, as a signal does: keys are
            // otherwise read only once the wait is over.
            .stop = [] { return interrupt_typed() || termination_pending(); }} {}

void ScreenWait::done() {
  if (shown_) clear_rows(row_, row_);
  shown_ = false;
}

std::unique_ptr<File> open_record_file(const Database& db, OpenMode mode, int indent) {
  const std::string name = db.file(DatabaseFile::Records);
  // A lock another program holds for a moment is waited for, saying so
  // after a second; a writer settles what is beside the database under its
  // own lock, a reader a hot journal under the writers' lock first.
  ScreenWait waiting(9);
  Result<std::unique_ptr<File>> file =
      mode == OpenMode::Read ? open_to_read(db, waiting.wait()) : open_to_write(db, waiting.wait());
  waiting.done();
  if (file.is_ok()) return std::move(*file);
  const Status& why = file.status();
  if (why.code() == Status::Code::InUse) {
    show_in_use();
  } else if (why.code() == Status::Code::Stopped) {
    // A termination signal while a journal was settled: it takes effect.
    safe_point();
  } else if (const std::optional<DatabaseFile> role = concerned_file(db.db_name(), why);
             !role || role == DatabaseFile::Records) {
    show_cannot_locate(name, indent);
  } else {
    clear_work_area();
    show_why_not_opened(db, why);
  }
  return nullptr;
}

void show_in_use() {
  clear_work_area();
  show_centred_message(9, "*** DATABASE IN USE BY ANOTHER PROGRAM ***");
}

void show_no_records(int column) {
  put_at(4, column, "*** NO RECORDS IN FILE ***");
  ring_bell();
  message_pause();
}

void draw_legend(int col, const char* legend) {
  set_cursor(RULE_ROW, 0);
  draw_rule();
  put_at(LEGEND_ROW, col, legend);
}

void show_record_error(const char* message) { show_centred_message(19, message); }

Result<long> count_records_or_say(File& file, int length) {
  Result<long> count = count_records(file, length);
  if (!count.is_ok()) show_record_error(READ_ERROR);
  return count;
}

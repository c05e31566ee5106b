#include "opening/open_database.h"

#include <string>

#include "console/console.h"
#include "console/input.h"
#include "console/signals.h"
#include "text/capitals.h"

// A message on its row, centred, with bell and pause, then cleared.
static void flash_centred(int row, const std::string& text) {
  flash_message(row, (SCREEN_COLS - static_cast<int>(text.size())) / 2, text.c_str());
}

// What kept the database from opening, by the failure's kind and the role
// of the file at fault.
void show_why_not_opened(const Database& db, const Status& why) {
  const std::optional<DatabaseFile> role = concerned_file(db.db_name(), why);
  if (why.code() == Status::Code::InUse) {
    flash_centred(9, "*** DATABASE IN USE BY ANOTHER PROGRAM ***");
  } else if (role == DatabaseFile::Definitions) {
    if (why.code() == Status::Code::Invalid)
      flash_message(9, 27, "*** INVALID FIELD FILE ***");
    else
      flash_message(9, 29, "*** FILE NOT FOUND ***");
  } else if (role == DatabaseFile::CodePage) {
    // NAME.CPG names no single-byte character set, or cannot be read as its
    // own: its bytes would be taken for letters they are not.
    flash_message(9, 25, "*** INVALID CODE PAGE FILE ***");
  } else if (why.code() == Status::Code::Invalid) {
    // A journal beside the database that is not its own: never acted on,
    // and the records not to be trusted while it is there.
    flash_centred(19, "*** CANNOT TRUST " + why.file() + ": DATABASE NOT OPENED ***");
  } else {
    // A change a killed writer left could not be settled: the records are
    // not to be trusted until it is.
    flash_centred(19, "*** ERROR WRITING RECORD: " + why.file() + " LEFT ***");
  }
}

std::optional<Database> open_database() {
  for (;;) {
    put_at(7, 30, "FILE NAME: ");
    cursor_on();
    std::string name;
    read_dotted_field(name, DB_NAME_LENGTH, {.accept = Accept::Name});
    if (name.empty()) {
      cursor_off();
      return std::nullopt;
    }
    Result<Database> db = load_database(name, termination_pending);
    if (db.is_ok()) return std::move(*db);
    show_why_not_opened(Database(capitals(name), {}), db.status());
  }
}

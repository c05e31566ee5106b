#include "opening/open_database.h"

#include <string>

#include "console/console.h"
#include "console/input.h"
#include "console/signals.h"

// A message on its row, centred, with bell and pause, then cleared.
static void flash_centred(int row, const std::string& text) {
  flash_message(row, (SCREEN_COLS - static_cast<int>(text.size())) / 2, text.c_str());
}

std::optional<Database> open_database() {
  for (;;) {
    put_at(7, 30, "FILE NAME: ");
    cursor_on();
    std::string name;
    read_dotted_field(name, DB_NAME_LENGTH, {.capitals = true});
    if (name.empty()) {
      cursor_off();
      return std::nullopt;
    }
    Database db;
    std::string journal;
    switch (load_database(name, &db, nullptr, termination_pending, &journal)) {
      case DatabaseLoad::Ok:
        return db;
      case DatabaseLoad::NotFound:
        flash_message(9, 29, "*** FILE NOT FOUND ***");
        break;
      case DatabaseLoad::Malformed:
        flash_message(9, 27, "*** INVALID FIELD FILE ***");
        break;
      case DatabaseLoad::JournalRefused:
        // A journal beside the database that is not its own: never acted
        // on, and the records not to be trusted while it is there.
        flash_centred(19, "*** CANNOT TRUST " + journal + ": DATABASE NOT OPENED ***");
        break;
      case DatabaseLoad::Unfinished:
        // A change a killed writer left could not be settled: the records
        // are not to be trusted until it is.
        flash_centred(19, "*** ERROR WRITING RECORD: " + journal + " LEFT ***");
        break;
      case DatabaseLoad::BadCodePage:
        // NAME.CPG names no single-byte character set: its bytes would be
        // taken for letters they are not.
        flash_message(9, 25, "*** INVALID CODE PAGE FILE ***");
        break;
    }
  }
}

#include "opening/open_database.h"

#include <string>

#include "console/console.h"
#include "console/input.h"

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
    switch (load_database(name, &db)) {
      case DatabaseLoad::Ok:
        return db;
      case DatabaseLoad::NotFound:
        flash_message(9, 29, "*** FILE NOT FOUND ***");
        break;
      case DatabaseLoad::Malformed:
        flash_message(9, 27, "*** INVALID FIELD FILE ***");
        break;
      case DatabaseLoad::Unfinished:
        // A change a killed writer left could not be settled: the records
        // are not to be trusted until it is.
        flash_message(9, 26, "*** ERROR WRITING RECORD ***");
        break;
      case DatabaseLoad::BadCodePage:
        // NAME.CPG names no single-byte character set: its bytes would be
        // taken for letters they are not.
        flash_message(9, 25, "*** INVALID CODE PAGE FILE ***");
        break;
    }
  }
}

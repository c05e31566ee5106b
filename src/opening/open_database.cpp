#include "opening/open_database.h"

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/input.h"
#include "dbfile/definition_file.h"
#include "dbfile/file_io.h"
#include "dbfile/schema.h"

int open_database() {
  for (;;) {
    put_at(7, 30, "FILE NAME: ");
    cursor_on();
    std::memset(db_name, 0, sizeof db_name);
    std::string name;
    read_dotted_field(name, DB_NAME_LENGTH, Accept::Printable, true);
    std::memcpy(db_name, name.data(), name.size());
    if (name.empty()) {
      cursor_off();
      return 0;
    }
    std::unique_ptr<File> file = legal_database_name(name)
                                     ? file_system().open(definition_file_name(), OpenMode::Read)
                                     : nullptr;
    if (!file) {
      flash_message(9, 29, "*** FILE NOT FOUND ***");
      continue;
    }
    int loaded = read_definition_file(*file, field_defs, &field_count);
    file->close();
    if (loaded == 0) return 1;
    flash_message(9, 27, "*** INVALID FIELD FILE ***");
  }
}

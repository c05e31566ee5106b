#include "opening/open_database.h"

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/input.h"
#include "dbfile/definition_file.h"
#include "dbfile/file_io.h"
#include "dbfile/schema.h"

// Reads the definition file; -1 when it cannot be read or breaks the format.
static int load_definition_file(File& file) {
  char buffer[DEFINITION_HEADER_SIZE + DEFINITION_ENTRY_SIZE * MAX_FIELDS];
  long n = file.read(buffer, sizeof buffer);
  if (n < 0) return -1;
  return decode_definition_file(std::string(buffer, n), field_defs, &field_count);
}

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
    int loaded = load_definition_file(*file);
    file->close();
    if (loaded == 0) return 1;
    flash_message(9, 27, "*** INVALID FIELD FILE ***");
  }
}

// Menu choice 1: explains the rules, takes the name of the new database and
// up to ten field definitions, and writes the definition file.
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "console/signals.h"
#include "dbfile/database.h"
#include "dbfile/definition_file.h"
#include "dbfile/file_io.h"
#include "dbfile/journal.h"
#include "dbfile/kept_version.h"
#include "dbfile/record_file.h"
#include "dbfile/record_lock.h"
#include "dbfile/side_files.h"
#include "define/define.h"
#include "opening/record_screen.h"

static void show_introduction() {
  clear_screen();
  put_at(0, 33, "FILE CREATION");
  set_cursor(1, 0);
  draw_rule();
  put_at(4, 9, "You will be prompted to enter \"FIELD NAMES\" and \"FIELD WIDTHS\"");
  put_at(6, 17, "A.  Field Names are restricted to 15 characters");
  put_at(7, 17, "B.  Field widths are restricted to 60 characters");
  put_at(8, 17, "C.  A maximum of 10 fields are allowed");
  put_at(9, 17, "D.  Press <ENTER> at field name prompt to end");
  put_at(12, 30, "Press:");
  put_at(14, 30, "<ENTER> to Continue");
  put_at(15, 30, "<X> to abort.......");
}

// The record file of the new database, under its exclusive lock until its
// definitions are written or Create gives up on it.
struct NewFiles {
  std::unique_ptr<File> records;
};

// The record file under its exclusive lock, as a writer takes it, another
// program's lock waited for as the screens wait: an existing one left as
// it is for now, a missing one made new, locked before the name leads to
// it (made says so), so that nothing is emptied before it is held.
struct LockedRecords {
  std::unique_ptr<File> file;
  bool made = false;
};
static Result<LockedRecords> lock_record_file(const std::string& name) {
  ScreenWait waiting(16);
  for (int turn = 0;; turn++) {
    Result<std::unique_ptr<File>> got = open_locked(name, OpenMode::ReadWrite, waiting.wait());
    waiting.done();
    if (got.is_ok()) return LockedRecords{std::move(*got), false};
    if (got.status().code() != Status::Code::NotFound) return got.status();
    // One made by another program since the look is opened again.
    Result<std::unique_ptr<File>> made = file_system().create_side_file(name, SideFile::Held);
    if (made.is_ok()) return LockedRecords{std::move(*made), true};
    if (made.status().error_number() != EEXIST || turn > 0) return made.status();
  }
}

// What a killed writer left of the database replaced is settled first, as
// any opener would, so that a stop before the records are emptied leaves
// that database whole (a journal that does not fit goes with the database
// it guards, which Create replaces whole); then its text is read, to be
// kept with its records for undo (none where it cannot be: a database
// broken beyond reading is replaced all the same); then its journals and
// files beside go before its records do: none of them can fit what is
// left. InUse where another program holds one (an import reading its
// input): then nothing of the database is touched.
static Result<std::optional<DatabaseText>> clear_replaced(const std::string& name, File& records) {
  Result<Settled> settled = settle_journals(name, records, termination_pending);
  if (settled.status().code() == Status::Code::Stopped) safe_point();
  Result<DatabaseText> text = read_database_text(name);
  std::optional<DatabaseText> before;
  if (settled.is_ok() && text.is_ok()) before = *text;
  if (Status discarded = discard_beside(name); !discarded.is_ok()) return discarded;
  return before;
}

// The record file's records gone: where it can be renamed over and its
// text was read (before), a new empty file takes its name and the old one
// is kept for undo (kept_version.h), the new one held in its place; else it
// is cut to nothing in place, keeping nothing. Synced either way.
static Status empty_records(const std::string& name, std::unique_ptr<File>& records,
                            const std::optional<DatabaseText>& before) {
  const std::string records_name = database_file(name, DatabaseFile::Records);
  if (!before || !file_system().replaceable(records_name)) {
    Status cut = records->truncate(0);
    return cut.is_ok() ? records->sync() : cut;
  }
  Result<std::unique_ptr<File>> fresh = create_own(database_file(name, DatabaseFile::NewRecords));
  if (!fresh.is_ok()) return fresh.status();
  const DatabaseText after = {encode_definition_file({}), false, ""};
  Status placed = (*fresh)->sync();
  if (placed.is_ok())
    placed = replace_keeping(name, KeptChange::Create, *before, after, *records, **fresh);
  if (!placed.is_ok() && placed.code() != Status::Code::NotDurable) {
    remove_side_file(std::move(*fresh)).ignore();  // the failure is what is said
    return placed;
  }
  records = std::move(*fresh);
  return placed;
}

// The definitions put in NAME.FLD's place, the records emptied first where
// emptied is given. The new definitions are written beside as
// NAME.FLD.part and synced; only then do the old records go (synced), and
// only then does the new file take the name: killed at any moment, the name
// holds the old database whole, the old definitions over no records, or
// the new ones over none, and never definitions over records of another
// length. A definition file that is a link or has other names is written
// where it is, as it always was, once the records are gone.
static Status put_definitions(const std::string& name, const std::string& bytes,
                              std::unique_ptr<File>* emptied,
                              const std::optional<DatabaseText>& before = std::nullopt) {
  const std::string definitions = database_file(name, DatabaseFile::Definitions);
  const std::string temp = definitions + ".part";
  const long size = static_cast<long>(bytes.size());
  auto empty = [&] { return emptied ? empty_records(name, *emptied, before) : Status(); };
  if (file_system().entry(definitions).kind != FileInfo::Kind::Missing &&
      !file_system().replaceable(definitions)) {
    if (Status cut = empty(); !cut.is_ok()) return cut;
    Result<std::unique_ptr<File>> file = file_system().open(definitions, OpenMode::Create);
    if (!file.is_ok()) return file.status();
    Status written = (*file)->write(bytes.data(), size);
    if (written.is_ok()) written = (*file)->sync();
    Status closed = (*file)->close();
    return written.is_ok() ? closed : written;
  }
  Result<std::unique_ptr<File>> made = file_system().create_side_file(temp, SideFile::Removed);
  if (!made.is_ok()) return made.status();
  Status written = (*made)->write(bytes.data(), size);
  if (written.is_ok()) written = (*made)->sync();
  if (written.is_ok()) written = empty();
  if (written.is_ok() || written.code() == Status::Code::NotDurable)
    written = file_system().replace(temp, definitions);
  if (written.is_ok() || written.code() == Status::Code::NotDurable) return written;
  // The failure is what is said; a NAME.FLD.part left is a leftover.
  remove_side_file(std::move(*made)).ignore();
  return written;
}

// What a file beside the database that Create could not take away is, as
// Create says it: none where the failure is of no such file.
static const char* in_the_way_of(const std::string& name, const Status& failure) {
  const std::string& file = failure.file();
  if (failure.code() != Status::Code::Invalid || file.rfind(name + ".", 0) != 0 ||
      file == database_file(name, DatabaseFile::Definitions) ||
      file == database_file(name, DatabaseFile::Records))
    return nullptr;
  const FileInfo there = file_system().entry(failure.file());
  if (there.kind == FileInfo::Kind::Link) return "A LINK";
  if (there.kind == FileInfo::Kind::Directory) return "A DIRECTORY";
  if (there.kind == FileInfo::Kind::Other) return "NOT A PLAIN FILE";
  if (there.links > 1) return "A HARD LINK";
  return "IN THE WAY";
}

// "*** CANNOT CREATE: T.SRT IS A LINK ***" centred on row 16, bell and pause.
static void show_in_the_way(const std::string& file, const char* what) {
  const std::string text = "*** CANNOT CREATE: " + file + " IS " + what + " ***";
  show_message_at(16, (SCREEN_COLS - static_cast<int>(text.size())) / 2, text.c_str());
}

// Whether the name can take a database's definitions: none there yet, or a
// file that may be written (a read-only one keeps its database, a directory
// of that name is none).
static bool definitions_can_go(const std::string& name) {
  const std::string definitions = database_file(name, DatabaseFile::Definitions);
  if (file_system().entry(definitions).kind == FileInfo::Kind::Missing) return true;
  Result<std::unique_ptr<File>> probe = file_system().open(definitions, OpenMode::Write);
  return probe.is_ok() && (*probe)->close().is_ok();
}

// The name stage: the files, or none when the user gave no name or another
// copy of the program works on the database. The record file is emptied
// only once the new definitions could be written, so a refused name leaves
// an existing database alone; until the fields are written the definition
// file says "no fields", so a program stopped in the middle of the dialog
// leaves a database that opens rather than a file that does not.
static NewFiles create_files(std::string* name) {
  clear_rows(WORK_TOP, LEGEND_ROW);
  put_at(4, 15, "Enter file name of data base (maximum of 8 characters)");
  put_at(5, 21, "An optional drive name may be specified");
  put_at(7, 20, "The folowing file extensions will be added:");
  put_at(9, 26, ".fld ...... field information");
  put_at(10, 26, ".dbs ...... database");
  for (;;) {
    put_at(14, 27, "FILE NAME: ");
    cursor_on();
    read_dotted_field(*name, DB_NAME_LENGTH, {.accept = Accept::Name});
    if (name->empty()) return {};
    const std::string records = database_file(*name, DatabaseFile::Records);
    Result<LockedRecords> got = legal_database_name(*name) && definitions_can_go(*name)
                                    ? lock_record_file(records)
                                    : Result<LockedRecords>(Status::invalid("illegal"));
    Status made = got.status();
    if (got.is_ok()) {
      Result<std::optional<DatabaseText>> before = clear_replaced(*name, *got->file);
      made = before.status();
      if (made.is_ok())
        made = put_definitions(*name, encode_definition_file({}), &got->file,
                               got->made ? std::nullopt : *before);
      if (made.is_ok() || made.code() == Status::Code::NotDurable)
        return NewFiles{std::move(got->file)};
      // Without its definitions the record file made here is no database:
      // it goes while still held. The failure is what is said.
      if (got->made) file_system().remove(records).ignore();
      got->file.reset();
    }
    if (made.code() == Status::Code::InUse) {
      show_in_use();
      return {};
    }
    if (made.code() == Status::Code::Stopped) safe_point();
    // The name was good where its files could be had: then the disk is what
    // failed (full, say), or a file beside that no writer made is in the
    // way, and the user is told so.
    if (const char* what = in_the_way_of(*name, made))
      show_in_the_way(made.file(), what);
    else if (got.is_ok())
      show_message_at(16, 24, "*** ERROR WRITING FIELD FILE ***");
    else
      show_message_at(16, 25, "*** ILLEGAL FILE NAME ***");
    set_cursor(14, 0);
    clear_to_eos();
  }
}

// Judged by the names as they will be read back, so that no field hides
// another.
static bool is_duplicate(const std::vector<StoredField>& fields, const std::string& name) {
  for (const StoredField& field : fields)
    if (name_as_read({field.name.data(), field.name.size()}) == name_as_read(name)) return true;
  return false;
}

// Asks for field k's name on its row until it is acceptable: the name as
// typed, in capitals, or none when Enter on the empty name ends the
// definitions.
static std::string read_field_name(int k, int row, const std::vector<StoredField>& fields) {
  for (;;) {
    set_cursor(row, 0);
    put_formatted("FIELD NAME #%d--> ", k);
    cursor_on();
    std::string typed;
    if (read_dotted_field(typed, FIELD_NAME_LENGTH,
                          {.accept = Accept::Name, .refuse_leading_space = true}) ==
        FieldEnd::LeadingSpace) {
      flash_message(row + 2, 17, "*** FIELD NAME CANNOT BEGIN WITH A SPACE ***");
      continue;
    }
    cursor_off();
    if (typed.empty() || !is_duplicate(fields, typed)) return typed;
    flash_message(row + 2, 23, "*** DUPLICATE FIELD NAME ***");
  }
}

// Asks for field k's width until it is 1..60: the digits as typed.
static std::string read_field_width(int k, int row) {
  for (;;) {
    set_cursor(row, 40);
    put_formatted("FIELD WIDTH #%d--> ", k);
    cursor_on();
    std::string typed;
    read_dotted_field(typed, 2, {.accept = Accept::Digits});
    cursor_off();
    int value = 0;
    for (char c : typed) value = value * 10 + (c - '0');
    if (value >= 1 && value <= MAX_FIELD_WIDTH) return typed;
    flash_message(row + 2, 15, "*** FIELD WIDTH MUST BE BETWEEN 1 AND 60 ***");
  }
}

// The fields into the definition file, then every file on disk before
// Create says it is done; NAME.CPG where QUARTOLE_CODEPAGE chooses the code
// page, none otherwise. The first failure, where any of it failed.
static Status write_database(NewFiles& files, const std::string& name,
                             const std::vector<StoredField>& fields) {
  Status written = put_definitions(name, encode_definition_file(fields), nullptr);
  // The code page while the record file is still locked.
  Result<std::optional<CodePage>> chosen = code_page_chosen_by_environment();
  const CodePage* page = chosen.is_ok() && *chosen ? &**chosen : nullptr;
  if (written.is_ok()) written = put_code_page_file(name, page);
  if (written.is_ok()) written = files.records->sync();
  return written;
}

void create_database() {
  show_introduction();
  if (read_choice("X\r", true) == 'X') return;
  std::string name;
  NewFiles files = create_files(&name);
  if (!files.records) return;

  clear_rows(WORK_TOP, LEGEND_ROW);
  set_cursor(4, 0);
  std::vector<StoredField> fields;
  int row = 4;
  while (fields.size() < MAX_FIELDS) {
    const int k = static_cast<int>(fields.size()) + 1;
    std::string field_name = read_field_name(k, row, fields);
    if (field_name.empty()) break;
    put_blanks(15);  // the dots not typed over
    fields.push_back(stored_field(field_name, read_field_width(k, row)));
    put_blanks(2);
    row += 2;
    set_cursor(row, 0);
  }

  set_cursor(row, 0);
  put_blanks(32);
  Status written = write_database(files, name, fields);
  if (!written.is_ok()) {
    // A definition file that is not whole would be refused on opening; the
    // database is better gone than broken. Its files go while the record
    // file is still held; the failure is what is said, and what cannot be
    // removed is left.
    for (DatabaseFile part :
         {DatabaseFile::Definitions, DatabaseFile::Records, DatabaseFile::CodePage})
      if (plain_of_its_own(database_file(name, part)).is_ok())
        file_system().remove(database_file(name, part)).ignore();
  }
  // Everything is synced: a failing close loses nothing, and is said.
  if (Status closed = files.records->close(); written.is_ok()) written = closed;
  if (!written.is_ok()) show_message_at(24, 24, "*** ERROR WRITING FIELD FILE ***");
}

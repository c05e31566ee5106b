// An open database as every screen and tool works on it: its name, its
// fields and the record arithmetic on them. load_database makes it; it is
// passed down to whoever needs it and nothing else holds it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "text/code_page.h"

constexpr int MAX_FIELDS = 10;
constexpr int MAX_FIELD_WIDTH = 60;
constexpr int FIELD_NAME_LENGTH = 15;
constexpr int DB_NAME_LENGTH = 10;

struct FieldDef {
  std::string name;  // capitals, as read back: no blank, 1 to 15 characters
  int width = 0;     // 1..60
  bool operator==(const FieldDef&) const = default;
};

// The files of a database, each its name followed by an extension.
enum class DatabaseFile {
  Definitions,     // NAME.FLD
  Records,         // NAME.DBS
  Sorted,          // NAME.SRT: a sort's new order, written beside
  Imported,        // NAME.IMP: an import's checked records, written beside
  CodePage,        // NAME.CPG: the code page, where the database names one
  AppendJournal,   // NAME.APJ: an append under way
  ReplaceJournal,  // NAME.RPJ: NAME.IMP being copied over the record file
  CreateJournal,   // NAME.CRJ: a new database's files being put in place
  SortJournal,     // NAME.SRJ: the records being rearranged in place
  EditJournal,     // NAME.EDJ: a record being written over itself
  NewRecords,      // NAME.NEW: a new database's records, written beside by create
  Kept,            // NAME.UND: what the last change kept, for undo
  KeptRecords0,    // NAME.UN0 and
  KeptRecords1,    // NAME.UN1: the record file before it, kept
  UndoJournal,     // NAME.UNJ: an undo under way
};

// The file of the database with that name (as the files are named, in
// capitals).
std::string database_file(const std::string& db_name, DatabaseFile which);
// Which of the database's files a failure concerns, for saying what went
// wrong by the file's role: the code page the environment names counts as
// its code page file. None for a failure of no file of the database's.
std::optional<DatabaseFile> concerned_file(const std::string& db_name, const Status& failure);

class Database {
 public:
  Database() = default;
  Database(std::string db_name, std::vector<FieldDef> field_defs,
           CodePage code_page = CodePage::standard());

  const std::string& db_name() const { return db_name_; }
  // What the bytes of its records are from 128 up.
  const CodePage& code_page() const { return code_page_; }
  const std::vector<FieldDef>& field_defs() const { return field_defs_; }
  int field_count() const { return static_cast<int>(field_defs_.size()); }
  // The sum of all field widths: 1..600, 0 for a database without fields.
  int record_length() const { return record_length_; }
  // Where field k starts within a record.
  int field_offset(int k) const { return offsets_[k]; }
  // The field a typed name (already in capitals) designates: the first
  // field, in definition order, whose whole stored name begins the typed
  // name; -1 when there is none.
  int lookup_field(std::string_view typed) const;
  std::string file(DatabaseFile which) const { return database_file(db_name_, which); }

 private:
  std::string db_name_;
  std::vector<FieldDef> field_defs_;
  CodePage code_page_ = CodePage::standard();
  std::vector<int> offsets_;
  int record_length_ = 0;
};

// Records in a file of that many bytes; a stray partial record is not counted.
// Held in 32 bits or more: files beyond 32767 records are served whole.
long record_count(long file_size, int length);
// Where record number n (from 1) starts.
long record_offset(long n, int length);

// Whether a typed database name keeps the database in the working
// directory: not one holding a '/', nor one made only of dots.
bool legal_database_name(const std::string& name);

// Opens the database of the typed name (taken in capitals) by reading its
// definition file and its code page: NAME.CPG's first line where there is
// that file, else the default (see default_code_page). First of all it
// settles a change a killed writer left (see journal.h), stop looked at
// between its batches. The failure's file says what kept it from opening:
// the definition file (NotFound for an illegal name or one that cannot be
// opened, Invalid for one that breaks the format), NAME.CPG (a link, not a
// plain file, unreadable, or naming no single-byte set; none for
// QUARTOLE_CODEPAGE), or a journal beside it (Invalid where it does not fit
// or cannot be read, another code where one that fits could not be
// settled).
Result<Database> load_database(const std::string& typed_name,
                               const std::function<bool()>& stop = {});

// The code page of the database of that name (in capitals): see
// load_database.
Result<CodePage> read_code_page(const std::string& db_name);
// The code page a code page file's bytes name (its first 256 are read), the
// failure saying file_name.
Result<CodePage> code_page_of_text(std::string text, const std::string& file_name);

// NAME.CPG of a database made anew: the code page's name on a line, in a
// file made new (never through a link) and synced, where one was chosen;
// where none was (nullptr), no such file, so that a stale one of a database
// replaced goes. Under the creator's lock. Anything there but a plain file
// of its own (a link, a hard link) is refused, naming it, and stays.
Status put_code_page_file(const std::string& db_name, const CodePage* chosen);

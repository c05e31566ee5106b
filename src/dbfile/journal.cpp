#include "dbfile/journal.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "dbfile/arrangement.h"
#include "dbfile/database.h"
#include "dbfile/file_io.h"
#include "dbfile/record_file.h"

namespace {

constexpr char MAGIC[4] = {'Q', 'J', 'N', 'L'};
constexpr char APPEND = 'A';
constexpr char REPLACE = 'R';
constexpr char CREATE = 'C';

uint64_t checksum(const std::string& bytes) {
  uint64_t h = 14695981039346656037ULL;  // FNV-1a
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ULL;
  return h;
}

void put_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; i++) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

uint64_t get_u64(const std::string& in, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(in[at + i]);
  return v;
}

// The journal's bytes: magic, kind, payload, and a checksum of them all.
std::string journal_bytes(char kind, uint64_t payload) {
  std::string bytes(MAGIC, sizeof MAGIC);
  bytes.push_back(kind);
  put_u64(bytes, payload);
  put_u64(bytes, checksum(bytes));
  return bytes;
}

constexpr size_t JOURNAL_SIZE = sizeof MAGIC + 1 + 8 + 8;

int write_journal(const std::string& name, char kind, uint64_t payload) {
  const std::string bytes = journal_bytes(kind, payload);
  std::unique_ptr<File> file = file_system().create_side_file(name, SideFile::Kept);
  bool written = file && file->write(bytes.data(), static_cast<long>(bytes.size())) ==
                             static_cast<long>(bytes.size());
  written = written && file->sync() == 0;
  written = file && file->close() == 0 && written;
  if (written && file_system().sync_directory(name) == 0) return 0;
  file.reset();
  file_system().remove(name);
  return -1;
}

enum class Journal { Absent, Whole, CutShort };

Journal read_journal(const std::string& name, char* kind, uint64_t* payload) {
  std::unique_ptr<File> file = file_system().open(name, OpenMode::Read);
  if (!file) return Journal::Absent;
  std::string bytes(JOURNAL_SIZE + 1, '\0');
  long n = file->read(bytes.data(), static_cast<long>(bytes.size()));
  if (n != static_cast<long>(JOURNAL_SIZE)) return Journal::CutShort;
  bytes.resize(JOURNAL_SIZE);
  if (bytes.compare(0, sizeof MAGIC, MAGIC, sizeof MAGIC) != 0 ||
      get_u64(bytes, JOURNAL_SIZE - 8) != checksum(bytes.substr(0, JOURNAL_SIZE - 8)))
    return Journal::CutShort;
  *kind = bytes[sizeof MAGIC];
  *payload = get_u64(bytes, sizeof MAGIC + 1);
  return Journal::Whole;
}

int remove_journal(const std::string& name) {
  if (file_system().remove(name) != 0) return -1;
  return file_system().sync_directory(name);
}

// Finishes or undoes what the whole journal says, on the locked file.
int settle(const std::string& db_name, File& records, char kind, uint64_t payload) {
  if (kind == APPEND)
    return records.truncate(static_cast<long>(payload)) == 0 && records.sync() == 0 ? 0 : -1;
  if (kind == REPLACE) {
    if (copy_imported(db_name, records) != 0) return -1;
    file_system().remove(database_file(db_name, DatabaseFile::Imported));
    return 0;
  }
  return -1;
}

}  // namespace

int begin_append(const std::string& db_name, long size) {
  return write_journal(database_file(db_name, DatabaseFile::AppendJournal), APPEND,
                       static_cast<uint64_t>(size));
}

int begin_replace(const std::string& db_name) {
  return write_journal(database_file(db_name, DatabaseFile::ReplaceJournal), REPLACE, 0);
}

int begin_create(const std::string& db_name) {
  return write_journal(database_file(db_name, DatabaseFile::CreateJournal), CREATE, 0);
}

int end_change(const std::string& db_name) {
  for (DatabaseFile journal :
       {DatabaseFile::AppendJournal, DatabaseFile::ReplaceJournal, DatabaseFile::CreateJournal}) {
    const std::string name = database_file(db_name, journal);
    if (file_system().info(name).kind != FileInfo::Kind::Missing && remove_journal(name) != 0)
      return -1;
  }
  return 0;
}

int copy_imported(const std::string& db_name, File& records) {
  std::unique_ptr<File> in =
      file_system().open(database_file(db_name, DatabaseFile::Imported), OpenMode::Read);
  if (!in || records.seek(0) != 0) return -1;
  std::vector<char> block(1 << 20);
  long total = 0;
  for (;;) {
    long n = in->read(block.data(), static_cast<long>(block.size()));
    if (n < 0) return -1;
    if (n == 0) break;
    if (records.write(block.data(), n) != n) return -1;
    total += n;
  }
  return records.truncate(total) == 0 && records.sync() == 0 ? 0 : -1;
}

// Settles each journal there is on the locked record file.
static Recovery settle_journals(const std::string& db_name, File& records) {
  Recovery result = Recovery::Nothing;
  const std::string sort = database_file(db_name, DatabaseFile::SortJournal);
  if (file_system().info(sort).kind != FileInfo::Kind::Missing) {
    if (finish_arrangement(records, sort) != 0) return Recovery::Failed;
    result = Recovery::Done;
  }
  for (DatabaseFile which : {DatabaseFile::AppendJournal, DatabaseFile::ReplaceJournal}) {
    const std::string name = database_file(db_name, which);
    char kind = 0;
    uint64_t payload = 0;
    const Journal journal = read_journal(name, &kind, &payload);
    if (journal == Journal::Absent) continue;
    if (journal == Journal::Whole && settle(db_name, records, kind, payload) != 0)
      return Recovery::Failed;
    if (remove_journal(name) != 0) return Recovery::Failed;
    if (journal == Journal::Whole) result = Recovery::Done;
  }
  return result;
}

// A creation left: whole once its definition file is in place, the other
// files removed otherwise. Needs no lock: until then there is no database.
static Recovery settle_creation(const std::string& db_name) {
  const std::string name = database_file(db_name, DatabaseFile::CreateJournal);
  char kind = 0;
  uint64_t payload = 0;
  const Journal journal = read_journal(name, &kind, &payload);
  if (journal == Journal::Absent) return Recovery::Nothing;
  const bool defined = file_system().info(database_file(db_name, DatabaseFile::Definitions)).kind !=
                       FileInfo::Kind::Missing;
  if (journal == Journal::Whole && !defined) {
    // The creator holds the record file's lock until it is done.
    std::unique_ptr<File> records;
    if (open_locked(database_file(db_name, DatabaseFile::Records), OpenMode::ReadWrite, &records) ==
        LockedOpen::InUse)
      return Recovery::InUse;
    for (DatabaseFile part : {DatabaseFile::Records, DatabaseFile::CodePage})
      file_system().remove(database_file(db_name, part));
  }
  if (remove_journal(name) != 0) return Recovery::Failed;
  return journal == Journal::Whole ? Recovery::Done : Recovery::Nothing;
}

// Files written beside that their writer, gone, no longer holds locked and
// no journal needs: removed.
static void remove_leftovers(const std::string& db_name) {
  for (const std::string& name : {database_file(db_name, DatabaseFile::Imported),
                                  database_file(db_name, DatabaseFile::Sorted),
                                  database_file(db_name, DatabaseFile::Definitions) + ".part"}) {
    std::unique_ptr<File> file = file_system().open(name, OpenMode::Read);
    if (file && file->lock(true) == 0) file_system().remove(name);
  }
}

Recovery recover_database(const std::string& db_name) {
  const Recovery created = settle_creation(db_name);
  if (created == Recovery::Failed || created == Recovery::InUse) return created;
  bool any = false;
  for (DatabaseFile beside :
       {DatabaseFile::AppendJournal, DatabaseFile::ReplaceJournal, DatabaseFile::SortJournal})
    any = any || file_system().info(database_file(db_name, beside)).kind != FileInfo::Kind::Missing;
  if (!any) {
    remove_leftovers(db_name);
    return created;
  }
  // Without a record file there is nothing to settle (a database still
  // being created has none yet).
  std::unique_ptr<File> records;
  switch (
      open_locked(database_file(db_name, DatabaseFile::Records), OpenMode::ReadWrite, &records)) {
    case LockedOpen::Ok:
      break;
    case LockedOpen::InUse:
      return Recovery::InUse;
    case LockedOpen::Missing:
      return Recovery::Nothing;
  }
  // Under the lock, a journal there is one whose writer is gone.
  const Recovery result = settle_journals(db_name, *records);
  if (result != Recovery::Failed) remove_leftovers(db_name);
  return result;
}

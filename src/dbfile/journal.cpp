#include "dbfile/journal.h"

#include <memory>
#include <vector>

#include "dbfile/arrangement.h"
#include "dbfile/definition_file.h"
#include "dbfile/journal_file.h"
#include "dbfile/record_file.h"

namespace {

bool present(const std::string& name) {
  return file_system().entry(name).kind != FileInfo::Kind::Missing;
}

// The journal has gone from the synced directory.
int remove_journal(const std::string& name) {
  if (file_system().remove(name) != 0) return -1;
  return file_system().sync_directory(name);
}

int write_head(const std::string& name, JournalKind kind, int length, long count,
               std::string_view body = {}) {
  std::unique_ptr<File> journal = write_journal(name, kind, length, count, {body});
  if (!journal) return -1;
  if (journal->close() == 0) return 0;
  file_system().remove(name);
  return -1;
}

Recovery refused(const std::string& journal, const std::string& why) {
  return {Settled::Refused, journal, journal + ": " + why};
}

Recovery failed(const std::string& journal, const std::string& why) {
  return {Settled::Failed, journal, journal + ": " + why};
}

// A file beside the database opened as it is named, never through a link:
// the file, or nullptr with *why.
std::unique_ptr<File> open_plain(const std::string& name, OpenMode mode, std::string* why) {
  switch (file_system().entry(name).kind) {
    case FileInfo::Kind::Missing:
      *why = "missing";
      return nullptr;
    case FileInfo::Kind::Link:
      *why = "a link, which is never followed";
      return nullptr;
    case FileInfo::Kind::Regular:
      break;
    case FileInfo::Kind::Directory:
    case FileInfo::Kind::Other:
      *why = "not a plain file";
      return nullptr;
  }
  std::unique_ptr<File> file = file_system().open_beside(name, mode);
  if (!file) *why = last_failure();
  return file;
}

// The database a journal is checked against: its record length and its
// record file's size.
struct Beside {
  std::string db_name;
  File& records;
  int length;
  long size;
  long count() const { return size / length; }
};

std::string bytes_of(long n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string misfit(const JournalHead& head, const Beside& db) {
  if (head.record_length == 0 && head.older) return "";
  if (head.record_length != db.length)
    return "not a journal of this database (records of " + bytes_of(head.record_length) +
           ", the database's are " + bytes_of(db.length) + ")";
  if (head.record_count < 0 && !head.older) return "not a journal of this database";
  return "";
}

// An append undone: the file cut back to its records before it and the
// stray bytes after them written back.
Recovery settle_append(const std::string& name, const JournalHead& head, const Beside& db) {
  long whole = 0;
  std::string tail = head.body;
  if (head.older) {
    if (head.old_length < 0 || head.old_length > db.size)
      return refused(name, "not a journal of this database (it says the file held " +
                               bytes_of(head.old_length) + "; it holds " + bytes_of(db.size) + ")");
    whole = head.old_length / db.length * db.length;
    tail.assign(head.old_length - whole, '\0');
    if (db.records.seek(whole) != whole ||
        db.records.read(tail.data(), static_cast<long>(tail.size())) !=
            static_cast<long>(tail.size()))
      return failed(name, "cannot read the records: " + last_failure());
  } else {
    whole = head.record_count * db.length;
    if (head.record_count > db.count() || static_cast<long>(tail.size()) >= db.length ||
        whole + static_cast<long>(tail.size()) > db.size)
      return refused(name, "not a journal of this database (it says the file held " +
                               bytes_of(whole + static_cast<long>(tail.size())) + "; it holds " +
                               bytes_of(db.size) + ")");
  }
  const long size = static_cast<long>(tail.size());
  const bool undone = db.records.truncate(whole) == 0 &&
                      (size == 0 || (db.records.seek(whole) == whole &&
                                     db.records.write(tail.data(), size) == size)) &&
                      db.records.sync() == 0;
  if (!undone) return failed(name, "cannot undo the append: " + last_failure());
  return {Settled::Done, "", ""};
}

// A replacement finished: NAME.IMP copied over the records again.
Recovery settle_replace(const std::string& name, const JournalHead& head, const Beside& db,
                        const std::function<bool()>& stop) {
  const std::string imported = database_file(db.db_name, DatabaseFile::Imported);
  std::string why;
  std::unique_ptr<File> in = open_plain(imported, OpenMode::Read, &why);
  if (!in) return refused(name, "the records it copies, " + imported + ", cannot be read: " + why);
  const long size = in->seek_end();
  if (size < 0) return failed(name, "cannot read " + imported + ": " + last_failure());
  const bool fits = head.older ? size % db.length == 0 : size == head.record_count * db.length;
  if (!fits)
    return refused(name, "not a journal of this database (" + imported + " holds " +
                             bytes_of(size) + ", not its records)");
  if (copy_imported(*in, db.records, stop) != 0) {
    if (stop && stop()) return {Settled::Stopped, name, name + ": stopped"};
    return failed(name, "cannot copy " + imported + ": " + last_failure());
  }
  in.reset();
  if (remove_journal(name) != 0) return failed(name, "cannot be removed: " + last_failure());
  file_system().remove(imported);
  return {Settled::Done, "", ""};
}

Recovery settle_sort(const std::string& name, File& journal, const JournalHead& head,
                     const Beside& db, const std::function<bool()>& stop) {
  if (head.record_count != db.count())
    return refused(name, "not a journal of this database (" + std::to_string(head.record_count) +
                             " records, the database has " + std::to_string(db.count()) + ")");
  std::string why;
  switch (finish_arrangement(db.records, db.count(), journal, name, head, stop, &why)) {
    case Arranged::Done:
      return {Settled::Done, "", ""};
    case Arranged::Misfit:
      return refused(name, "not a journal of this database (" + why + ")");
    case Arranged::Stopped:
      return {Settled::Stopped, name, name + ": stopped"};
    case Arranged::NoJournal:
    case Arranged::ReadError:
    case Arranged::WriteError:
      break;
  }
  return failed(name, "cannot finish the sort: " + last_failure());
}

// One journal there is, on the locked record file: settled as its kind
// says, once it fits. The journal is removed last.
Recovery settle_one(DatabaseFile which, JournalKind kind, const Beside& db,
                    const std::function<bool()>& stop) {
  const std::string name = database_file(db.db_name, which);
  std::string why;
  std::unique_ptr<File> journal = open_plain(name, OpenMode::ReadWrite, &why);
  if (!journal) return refused(name, why);
  // The body never holds more than the records call for.
  const long max_body = kind == JournalKind::Sort ? 8 + 4 * db.count() : db.length;
  JournalHead head;
  switch (read_journal(*journal, max_body, &head)) {
    case JournalRead::Failed:
      return refused(name, last_failure());
    case JournalRead::CutShort:
      journal.reset();
      if (remove_journal(name) != 0) return failed(name, "cannot be removed: " + last_failure());
      return {Settled::Nothing, "", ""};
    case JournalRead::TooLarge:
      return refused(name, "not a journal of this database (larger than its records call for)");
    case JournalRead::Whole:
      break;
  }
  if (head.kind != kind) return refused(name, "not the journal its name says");
  if (std::string wrong = misfit(head, db); !wrong.empty()) return refused(name, wrong);
  Recovery settled;
  switch (kind) {
    case JournalKind::Append:
      settled = settle_append(name, head, db);
      break;
    case JournalKind::Replace:
      return settle_replace(name, head, db, stop);
    case JournalKind::Sort:
      return settle_sort(name, *journal, head, db, stop);
    case JournalKind::Create:
      return refused(name, "not the journal its name says");
  }
  if (settled.settled != Settled::Done) return settled;
  journal.reset();
  if (remove_journal(name) != 0) return failed(name, "cannot be removed: " + last_failure());
  return settled;
}

// A file written beside whose writer is gone: it holds no lock.
bool unheld(const std::string& name) {
  std::string why;
  std::unique_ptr<File> file = open_plain(name, OpenMode::Read, &why);
  return file && file->lock(true) == 0;
}

const std::vector<std::string> leftovers(const std::string& db_name) {
  return {database_file(db_name, DatabaseFile::Imported),
          database_file(db_name, DatabaseFile::Sorted),
          database_file(db_name, DatabaseFile::Definitions) + ".part"};
}

// Files written beside that no writer holds and no journal needs.
void remove_leftovers(const std::string& db_name) {
  for (const std::string& name : leftovers(db_name))
    if (unheld(name)) file_system().remove(name);
}

// A creation left: whole once its definition file is in place (it goes in
// last); otherwise the record file it put in place is removed, with the
// code page file. Needs no record file lock: until the definitions are
// there, there is no database; the creator holds its new record file locked.
Recovery settle_creation(const std::string& db_name) {
  const std::string name = database_file(db_name, DatabaseFile::CreateJournal);
  if (!present(name)) return {};
  const std::string records = database_file(db_name, DatabaseFile::Records);
  for (const std::string& part : {records, database_file(db_name, DatabaseFile::Imported)})
    if (file_system().entry(part).kind == FileInfo::Kind::Regular && !unheld(part))
      return {Settled::InUse, "", ""};
  std::string why;
  std::unique_ptr<File> journal = open_plain(name, OpenMode::Read, &why);
  if (!journal) return refused(name, why);
  JournalHead head;
  switch (read_journal(*journal, 0, &head)) {
    case JournalRead::Failed:
      return refused(name, last_failure());
    case JournalRead::TooLarge:
      return refused(name, "not a journal of this database");
    case JournalRead::CutShort:
      journal.reset();
      if (remove_journal(name) != 0) return failed(name, "cannot be removed: " + last_failure());
      return {};
    case JournalRead::Whole:
      break;
  }
  if (head.kind != JournalKind::Create) return refused(name, "not the journal its name says");
  journal.reset();
  // Whatever the definition file's name is now, it was not this creation's
  // to take away.
  if (!present(database_file(db_name, DatabaseFile::Definitions))) {
    const FileInfo made = file_system().entry(records);
    if (made.kind == FileInfo::Kind::Regular) {
      std::unique_ptr<File> file = open_plain(records, OpenMode::Read, &why);
      const long size = file ? file->seek_end() : -1;
      const bool its_own =
          head.older || (head.record_length > 0 && size == head.record_count * head.record_length);
      if (!its_own)
        return refused(name, "not a journal of this database (" + records +
                                 " is not the record file it made)");
    } else if (made.kind != FileInfo::Kind::Missing) {
      return refused(name, records + " is not the record file it made");
    }
    for (DatabaseFile part : {DatabaseFile::Records, DatabaseFile::CodePage}) {
      const std::string file = database_file(db_name, part);
      if (present(file) && file_system().remove(file) != 0)
        return failed(name, "cannot remove " + file + ": " + last_failure());
    }
  }
  if (remove_journal(name) != 0) return failed(name, "cannot be removed: " + last_failure());
  return {Settled::Done, "", ""};
}

constexpr DatabaseFile SETTLED_UNDER_LOCK[] = {
    DatabaseFile::SortJournal, DatabaseFile::AppendJournal, DatabaseFile::ReplaceJournal};

JournalKind kind_of(DatabaseFile which) {
  switch (which) {
    case DatabaseFile::AppendJournal:
      return JournalKind::Append;
    case DatabaseFile::ReplaceJournal:
      return JournalKind::Replace;
    case DatabaseFile::SortJournal:
      return JournalKind::Sort;
    default:
      return JournalKind::Create;
  }
}

}  // namespace

int begin_append(const Database& db, File& records) {
  const long size = records.seek_end();
  if (size < 0) return -1;
  const int length = db.record_length();
  const long whole = size / length * length;
  std::string tail(size - whole, '\0');
  if (records.seek(whole) != whole ||
      records.read(tail.data(), static_cast<long>(tail.size())) != static_cast<long>(tail.size()))
    return -1;
  return write_head(db.file(DatabaseFile::AppendJournal), JournalKind::Append, length,
                    size / length, tail);
}

int begin_replace(const Database& db, long count) {
  return write_head(db.file(DatabaseFile::ReplaceJournal), JournalKind::Replace, db.record_length(),
                    count);
}

int begin_create(const Database& db, long count) {
  return write_head(db.file(DatabaseFile::CreateJournal), JournalKind::Create, db.record_length(),
                    count);
}

int end_change(const Database& db, DatabaseFile journal) {
  return remove_journal(db.file(journal));
}

int copy_imported(File& imported, File& records, const std::function<bool()>& stop) {
  if (imported.seek(0) != 0 || records.seek(0) != 0) return -1;
  std::vector<char> block(1 << 20);
  long total = 0;
  for (;;) {
    if (stop && stop()) return -1;
    long n = imported.read(block.data(), static_cast<long>(block.size()));
    if (n < 0) return -1;
    if (n == 0) break;
    if (records.write(block.data(), n) != n) return -1;
    total += n;
  }
  return records.truncate(total) == 0 && records.sync() == 0 ? 0 : -1;
}

Recovery settle_journals(const std::string& db_name, File& records,
                         const std::function<bool()>& stop) {
  bool any = false;
  for (DatabaseFile which : SETTLED_UNDER_LOCK) any = any || present(database_file(db_name, which));
  Recovery result;
  if (any) {
    // A journal is checked against the database it is to fit.
    const std::string definitions = database_file(db_name, DatabaseFile::Definitions);
    std::unique_ptr<File> file = file_system().open(definitions, OpenMode::Read);
    std::vector<FieldDef> fields;
    int length = 0;
    if (file && read_definition_file(*file, &fields) == 0)
      for (const FieldDef& field : fields) length += field.width;
    for (DatabaseFile which : SETTLED_UNDER_LOCK) {
      const std::string name = database_file(db_name, which);
      if (!present(name)) continue;
      const long size = records.seek_end();
      if (length == 0)
        return refused(name, "cannot be checked: " + definitions + " gives no records");
      if (size < 0) return failed(name, "cannot read the records: " + last_failure());
      if (stop && stop()) return {Settled::Stopped, name, name + ": stopped"};
      const Beside db{db_name, records, length, size};
      Recovery one = settle_one(which, kind_of(which), db, stop);
      if (one.settled != Settled::Nothing && one.settled != Settled::Done) return one;
      if (one.settled == Settled::Done) result.settled = Settled::Done;
    }
  }
  remove_leftovers(db_name);
  return result;
}

Recovery recover_database(const std::string& db_name, const std::function<bool()>& stop) {
  Recovery created = settle_creation(db_name);
  if (created.settled != Settled::Nothing && created.settled != Settled::Done) return created;
  bool any = false;
  for (DatabaseFile which : SETTLED_UNDER_LOCK) any = any || present(database_file(db_name, which));
  bool left = false;
  for (const std::string& name : leftovers(db_name)) left = left || present(name);
  if (!any && !left) return created;
  const std::string name = database_file(db_name, DatabaseFile::Records);
  std::unique_ptr<File> records;
  switch (open_locked(name, OpenMode::ReadWrite, &records)) {
    case LockedOpen::Ok:
      break;
    case LockedOpen::InUse:
      // A writer at work: what is beside the database is its own.
      return any ? Recovery{Settled::InUse, "", ""} : created;
    case LockedOpen::Missing:
      if (any && present(name))
        return {Settled::Failed, name,
                name + ": cannot be opened to settle what is beside it: " + last_failure()};
      // No database yet (a creation under way holds its own files locked).
      if (!any) remove_leftovers(db_name);
      return created;
  }
  Recovery result = settle_journals(db_name, *records, stop);
  if (result.settled == Settled::Nothing) result.settled = created.settled;
  return result;
}

int discard_beside(const std::string& db_name) {
  std::vector<std::string> names = leftovers(db_name);
  for (DatabaseFile which : {DatabaseFile::AppendJournal, DatabaseFile::ReplaceJournal,
                             DatabaseFile::CreateJournal, DatabaseFile::SortJournal})
    names.push_back(database_file(db_name, which));
  int result = 0;
  for (const std::string& name : names) {
    const FileInfo::Kind kind = file_system().entry(name).kind;
    if (kind != FileInfo::Kind::Regular && kind != FileInfo::Kind::Link) continue;
    if (file_system().remove(name) != 0) result = -1;
  }
  return result == 0 ? file_system().sync_directory(db_name) : -1;
}

#include "dbfile/journal.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <memory>
#include <vector>

#include "dbfile/arrangement.h"
#include "dbfile/definition_file.h"
#include "dbfile/journal_file.h"
#include "dbfile/kept_version.h"
#include "dbfile/record_lock.h"
#include "dbfile/side_files.h"

namespace {

bool present(const std::string& name) {
  return file_system().entry(name).kind != FileInfo::Kind::Missing;
}

Status write_head(const std::string& name, JournalKind kind, int length, long count,
                  std::string_view body = {}) {
  Result<std::unique_ptr<File>> journal = write_journal(name, kind, length, count, {body});
  if (!journal.is_ok()) return journal.status();
  Status closed = (*journal)->close();
  if (closed.is_ok()) return closed;
  // The close's failure is what is said; a journal left is one cut short.
  file_system().remove(name).ignore();
  return closed.with_file(name);
}

// A journal that is not to be acted on: left, the database refused.
Status refused(const std::string& journal, const std::string& why) {
  return Status::invalid(why, journal);
}

// A journal that fits, whose change could not be settled.
Status unsettled(const std::string& journal, const std::string& what, const Status& failure) {
  return Status::error(failure.code(), what + ": " + failure.message(), journal);
}

// A file beside the database opened as it is named, never through a link.
Result<std::unique_ptr<File>> open_plain(const std::string& name, OpenMode mode) {
  switch (file_system().entry(name).kind) {
    case FileInfo::Kind::Missing:
      return Status::error(Status::Code::NotFound, "missing", name);
    case FileInfo::Kind::Link:
      return Status::invalid("a link, which is never followed", name);
    case FileInfo::Kind::Regular:
      break;
    case FileInfo::Kind::Directory:
    case FileInfo::Kind::Other:
      return Status::invalid("not a plain file", name);
  }
  return file_system().open_beside(name, mode);
}

// The database a journal is checked against: its record length and its
// record file's size.
struct CheckedAgainst {
  std::string db_name;
  File& records;
  int length;
  long size;
  long count() const { return size / length; }
};

std::string bytes_of(long n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string why_unfit(const JournalHead& head, const CheckedAgainst& db) {
  if (head.record_length == 0 && head.older) return "";
  if (head.record_length != db.length)
    return "not a journal of this database (records of " + bytes_of(head.record_length) +
           ", the database's are " + bytes_of(db.length) + ")";
  if (head.record_count < 0 && !head.older) return "not a journal of this database";
  return "";
}

// An append undone: the file cut back to its records before it and the
// stray bytes after them written back. An append completes stray bytes,
// never overwrites them, so the file still holds them where the journal
// says; one that does not is not this database's journal.
Status settle_append(const std::string& name, const JournalHead& head, const CheckedAgainst& db) {
  long whole = 0;
  std::string tail = head.body;
  if (head.older) {
    // The version before kept no stray bytes to check against: only a
    // length of whole records can be trusted.
    if (head.old_length < 0 || head.old_length > db.size || head.old_length % db.length != 0)
      return refused(name, "not a journal of this database (it says the file held " +
                               bytes_of(head.old_length) + "; it holds " + bytes_of(db.size) + ")");
    whole = head.old_length;
  } else {
    // Checked before the product is formed.
    if (head.record_count > db.count() || static_cast<long>(tail.size()) >= db.length ||
        head.record_count * db.length + static_cast<long>(tail.size()) > db.size)
      return refused(name, "not a journal of this database (it says the file held " +
                               std::to_string(head.record_count) + " records and " +
                               bytes_of(static_cast<long>(tail.size())) + "; it holds " +
                               bytes_of(db.size) + ")");
    whole = head.record_count * db.length;
    std::string there(tail.size(), '\0');
    if (Status read = read_all_at(db.records, whole, there.data(), static_cast<long>(there.size()));
        !read.is_ok())
      return unsettled(name, "cannot read the records", read);
    if (there != tail)
      return refused(name, "not a journal of this database (its stray bytes are not the file's)");
  }
  Status undone = db.records.truncate(whole + static_cast<long>(tail.size()));
  if (undone.is_ok()) undone = db.records.sync();
  if (!undone.is_ok()) return unsettled(name, "cannot undo the append", undone);
  return {};
}

// A replacement finished: NAME.IMP copied over the records again, then the
// journal removed, then NAME.IMP.
Status settle_replace(const std::string& name, const JournalHead& head, const CheckedAgainst& db,
                      const std::function<bool()>& stop) {
  const std::string imported = database_file(db.db_name, DatabaseFile::Imported);
  Result<std::unique_ptr<File>> in = open_plain(imported, OpenMode::Read);
  if (!in.is_ok())
    return refused(name, "the records it copies cannot be read: " + in.status().message());
  Result<long> size = (*in)->seek_end();
  if (!size.is_ok()) return unsettled(name, "cannot read " + imported, size.status());
  const bool fits = head.older ? *size % db.length == 0 : *size == head.record_count * db.length;
  if (!fits)
    return refused(name, "not a journal of this database (" + imported + " holds " +
                             bytes_of(*size) + ", not its records)");
  Status copied = copy_imported(**in, db.records, stop);
  if (copied.code() == Status::Code::Stopped) return copied.with_file(name);
  if (!copied.is_ok()) return unsettled(name, "cannot copy " + imported, copied);
  in->reset();
  if (Status removed = remove_journal(name); !removed.is_ok())
    return unsettled(name, "cannot be removed", removed);
  // No journal needs it now; one that stays (or comes back after a power
  // cut) is a leftover the next writer removes.
  if (remove_leftover(imported).is_ok()) {
    const Status synced = file_system().sync_directory(imported);
    (void)synced;
  }
  return {};
}

// An edit undone: the record's old bytes written back over it, whatever
// part of the new ones reached the disk, and synced.
Status settle_edit(const std::string& name, const JournalHead& head, const CheckedAgainst& db) {
  if (head.record_count >= db.count() || static_cast<long>(head.body.size()) != db.length)
    return refused(name, "not a journal of this database (record " +
                             std::to_string(head.record_count + 1) + " of " +
                             std::to_string(db.count()) + ")");
  Status undone = write_at(db.records, head.record_count * db.length, head.body.data(), db.length);
  if (undone.is_ok()) undone = db.records.sync();
  if (!undone.is_ok()) return unsettled(name, "cannot undo the edit", undone);
  return {};
}

Status settle_sort(const std::string& name, File& journal, const JournalHead& head,
                   const CheckedAgainst& db, const std::function<bool()>& stop) {
  if (head.record_count != db.count())
    return refused(name, "not a journal of this database (" + std::to_string(head.record_count) +
                             " records, the database has " + std::to_string(db.count()) + ")");
  const Status finished = finish_arrangement(db.records, db.count(), journal, name, head, stop);
  if (finished.is_ok() || finished.code() == Status::Code::Stopped) return finished.with_file(name);
  if (finished.code() == Status::Code::Invalid)
    return refused(name, "not a journal of this database (" + finished.reason() + ")");
  return unsettled(name, "cannot finish the sort", finished);
}

JournalKind kind_of(DatabaseFile which) {
  switch (which) {
    case DatabaseFile::AppendJournal:
      return JournalKind::Append;
    case DatabaseFile::ReplaceJournal:
      return JournalKind::Replace;
    case DatabaseFile::SortJournal:
      return JournalKind::Sort;
    case DatabaseFile::EditJournal:
      return JournalKind::Edit;
    default:
      return JournalKind::Create;
  }
}

// The head of the journal there is, read: Nothing when it was cut short
// (and is now removed), else the head.
Result<JournalHead> read_head(const std::string& name, File& journal, long max_body) {
  Result<JournalHead> head = read_journal(journal, max_body);
  if (!head.is_ok())
    return refused(name, head.status().code() == Status::Code::Invalid
                             ? "not a journal of this database (" + head.status().reason() + ")"
                             : head.status().reason());
  if (!head->whole) {
    if (Status removed = remove_journal(name); !removed.is_ok())
      return unsettled(name, "cannot be removed", removed);
  }
  return head;
}

// One journal there is, on the locked record file: settled as its kind
// says, once it fits. The journal is removed last.
Result<Settled> settle_one(DatabaseFile which, const CheckedAgainst& db,
                           const std::function<bool()>& stop) {
  const std::string name = database_file(db.db_name, which);
  const JournalKind kind = kind_of(which);
  Result<std::unique_ptr<File>> journal = open_plain(name, OpenMode::ReadWrite);
  if (!journal.is_ok()) return refused(name, journal.status().reason());
  // The body never holds more than the records call for.
  const long max_body =
      kind == JournalKind::Sort ? 8 + 4 * db.count() : db.length;  // an edit's too
  Result<JournalHead> head = read_head(name, **journal, max_body);
  if (!head.is_ok()) return head.status();
  if (!head->whole) return Settled{{name + ": cut short by its writer's death, removed"}};
  if (head->kind != kind) return refused(name, "not the journal its name says");
  if (std::string wrong = why_unfit(*head, db); !wrong.empty()) return refused(name, wrong);
  Status settled;
  switch (kind) {
    case JournalKind::Edit:
    case JournalKind::Append:
      // Undone in place; then the journal goes.
      settled =
          kind == JournalKind::Edit ? settle_edit(name, *head, db) : settle_append(name, *head, db);
      if (settled.is_ok()) {
        journal->reset();
        settled = remove_journal(name);
        if (!settled.is_ok()) settled = unsettled(name, "cannot be removed", settled);
      }
      break;
    case JournalKind::Replace:
      settled = settle_replace(name, *head, db, stop);
      break;
    case JournalKind::Sort:
      settled = settle_sort(name, **journal, *head, db, stop);
      break;
    case JournalKind::Create:
    case JournalKind::Kept:
    case JournalKind::Undo:
      settled = refused(name, "not the journal its name says");
      break;
  }
  if (!settled.is_ok()) return settled;
  switch (kind) {
    case JournalKind::Append:
      return Settled{{name + ": an append its writer left undone"}};
    case JournalKind::Edit:
      return Settled{{name + ": an edit its writer left undone"}};
    case JournalKind::Replace:
      return Settled{{name + ": a replacement its writer left finished"}};
    default:
      return Settled{{name + ": a sort its writer left finished"}};
  }
}

// Files written beside that no writer holds and no journal needs (rule 8).
// One that cannot be taken away (held, or not a plain file of its own) is
// left: the writer that comes to need its name is refused there, saying
// why.
Settled remove_leftovers(const std::vector<std::string>& names) {
  Settled removed;
  for (const std::string& name : names) {
    if (!present(name)) continue;
    if (remove_leftover(name).is_ok())
      removed.done.push_back(name + ": left by a writer that is gone, removed");
  }
  // Gone for good, so that a power cut does not bring them back; where the
  // directory cannot be synced they may come back, to be removed again.
  if (removed.any()) {
    const Status synced = file_system().sync_directory(names.front());
    (void)synced;
  }
  return removed;
}

// A file written beside that is a second name of the record file itself:
// what a rename leaves where the file system cut it short in a crash (ext2,
// vfat after fsck), the old name and the new on one file. The side name
// goes and the record file keeps its own; its lock is the record file's,
// which the caller holds (records).
Settled remove_second_names(const std::string& db_name, File& records) {
  Settled removed;
  const std::string records_name = database_file(db_name, DatabaseFile::Records);
  Result<FileInfo> self = records.identity();
  if (!self.is_ok() || !self->same_file(file_system().entry(records_name))) return removed;
  for (const std::string& name : leftovers(db_name)) {
    const FileInfo there = file_system().entry(name);
    if (there.kind != FileInfo::Kind::Regular || !self->same_file(there)) continue;
    if (file_system().remove(name).is_ok())
      removed.done.push_back(name + ": a second name of " + records_name +
                             " that a rename cut short left, removed");
  }
  // Gone for good; where the directory cannot be synced the name may come
  // back, to be removed again.
  if (removed.any()) file_system().sync_directory(records_name).ignore();
  return removed;
}

// The record length the journals are to fit: 0 where the definition file
// gives none.
int record_length_of(const std::string& db_name) {
  Result<std::unique_ptr<File>> file =
      file_system().open(database_file(db_name, DatabaseFile::Definitions), OpenMode::Read);
  if (!file.is_ok()) return 0;
  Result<std::vector<FieldDef>> fields = read_definition_file(**file);
  int length = 0;
  if (fields.is_ok())
    for (const FieldDef& field : *fields) length += field.width;
  return length;
}

// The lock a creation's journal is settled under: its record file's where
// it put one in place, else NAME.NEW's, made here where no creator holds
// it. None (ok) where a creator or a writer is at work, which holds one of
// them; the failure where what is there cannot be locked or made.
Result<std::unique_ptr<File>> hold_creation(const std::string& db_name) {
  const std::string records = database_file(db_name, DatabaseFile::Records);
  const std::string fresh = database_file(db_name, DatabaseFile::NewRecords);
  Result<std::unique_ptr<File>> held = hold_beside(records);
  if (held.status().code() == Status::Code::InUse) return std::unique_ptr<File>();
  if (!held.is_ok()) return held;
  if (*held) {
    // A creator that has not put its records in place holds NAME.NEW.
    Result<bool> creating = held_by_another(fresh);
    if (!creating.is_ok()) return creating.status();
    if (*creating) return std::unique_ptr<File>();
    return held;
  }
  // A NAME.NEW a creator that is gone left is taken away first.
  Result<std::unique_ptr<File>> made = create_own(fresh);
  if (made.status().code() == Status::Code::InUse) return std::unique_ptr<File>();
  return made;
}

// What makes a creation's journal no journal of this database: its record
// file (size, -1 where there is none) holding other than the records it
// says, or the definitions in place (their record length, 0 where there
// are none) being for records of another length. Empty where it fits.
std::string creation_unfit(const JournalHead& head, long size, int defined_length,
                           const std::string& records) {
  if (head.older) return "";  // it said no count to check
  if (size < 0) return defined_length > 0 ? records + " is missing" : "";
  if (head.record_length <= 0 || size != head.record_count * head.record_length)
    return records + " holds " + bytes_of(size) + ", not the " + std::to_string(head.record_count) +
           " records it made";
  if (defined_length > 0 && head.record_length != defined_length)
    return "records of " + bytes_of(head.record_length) + ", the database's are " +
           bytes_of(defined_length);
  return "";
}

// A creation left, settled under its lock (held, from hold_creation): whole
// once its definition file is in place (it goes in last); otherwise the
// record file it put in place is removed with the code page file, and that
// synced, before the journal goes.
Result<Settled> settle_creation_held(const std::string& db_name, File& held) {
  const std::string name = database_file(db_name, DatabaseFile::CreateJournal);
  const std::string records = database_file(db_name, DatabaseFile::Records);
  Result<std::unique_ptr<File>> journal = open_plain(name, OpenMode::Read);
  if (!journal.is_ok()) return refused(name, journal.status().reason());
  Result<JournalHead> head = read_head(name, **journal, 0);
  if (!head.is_ok()) return head.status();
  if (!head->whole) return Settled{{name + ": cut short by its writer's death, removed"}};
  if (head->kind != JournalKind::Create) return refused(name, "not the journal its name says");
  journal->reset();
  long size = -1;
  if (held.name() == records) {
    Result<long> end = held.seek_end();
    if (!end.is_ok()) return unsettled(name, "cannot read " + records, end.status());
    size = *end;
  }
  // Whatever the definition file's name is now, it was not this creation's
  // to take away.
  const bool defined = present(database_file(db_name, DatabaseFile::Definitions));
  if (std::string wrong =
          creation_unfit(*head, size, defined ? record_length_of(db_name) : 0, records);
      !wrong.empty())
    return refused(name, "not a journal of this database (" + wrong + ")");
  if (!defined) {
    const std::string code_page = database_file(db_name, DatabaseFile::CodePage);
    if (Status plain = plain_of_its_own(code_page); !plain.is_ok())
      return refused(name, "cannot undo the creation: " + plain.message());
    for (const std::string& file : {records, code_page}) {
      if (!present(file)) continue;
      if (Status removed = file_system().remove(file); !removed.is_ok())
        return unsettled(name, "cannot remove " + file, removed);
    }
    // Gone for good before the journal that says whose they were.
    if (Status synced = file_system().sync_directory(records); !synced.is_ok())
      return unsettled(name, "cannot remove " + records, synced);
  }
  if (Status removed = remove_journal(name); !removed.is_ok())
    return unsettled(name, "cannot be removed", removed);
  return Settled{{name + (defined ? ": a creation its writer left finished"
                                  : ": a creation its writer left undone")}};
}

// A creation's journal, settled under the creation's lock where no
// creator or writer is at work (hold_creation).
Result<Settled> settle_creation(const std::string& db_name) {
  const std::string name = database_file(db_name, DatabaseFile::CreateJournal);
  if (!present(name)) return Settled();
  Result<std::unique_ptr<File>> held = hold_creation(db_name);
  if (!held.is_ok()) return refused(name, "cannot be checked: " + held.status().message());
  if (!*held) return Settled();
  Result<Settled> settled = settle_creation_held(db_name, **held);
  // The NAME.NEW made to hold the settling goes; one left is a leftover.
  if ((*held)->name() != database_file(db_name, DatabaseFile::Records))
    remove_side_file(std::move(*held)).ignore();
  return settled;
}

constexpr DatabaseFile SETTLED_UNDER_LOCK[] = {
    DatabaseFile::SortJournal, DatabaseFile::AppendJournal, DatabaseFile::ReplaceJournal,
    DatabaseFile::EditJournal};

}  // namespace

bool journal_beside(const std::string& db_name) {
  for (DatabaseFile which : SETTLED_UNDER_LOCK)
    if (present(database_file(db_name, which))) return true;
  return present(database_file(db_name, DatabaseFile::UndoJournal));
}

Status begin_append(const Database& db, File& records) {
  // Rule 1: begun only once every hot journal is settled, none over another.
  assert(!journal_beside(db.db_name()));
  Result<long> size = records.seek_end();
  if (!size.is_ok()) return size.status();
  const int length = db.record_length();
  const long whole = *size / length * length;
  std::string tail(*size - whole, '\0');
  if (Status read = read_all_at(records, whole, tail.data(), static_cast<long>(tail.size()));
      !read.is_ok())
    return read;
  return write_head(db.file(DatabaseFile::AppendJournal), JournalKind::Append, length,
                    *size / length, tail);
}

Status begin_replace(const Database& db, long count) {
  assert(!journal_beside(db.db_name()));  // rule 1
  return write_head(db.file(DatabaseFile::ReplaceJournal), JournalKind::Replace, db.record_length(),
                    count);
}

Status begin_create(const Database& db, long count) {
  assert(!journal_beside(db.db_name()));  // rule 1
  return write_head(db.file(DatabaseFile::CreateJournal), JournalKind::Create, db.record_length(),
                    count);
}

Status rewrite_record(const Database& db, File& records, long index, const char* record,
                      const char* previous) {
  assert(!journal_beside(db.db_name()));  // rule 1
  const int length = db.record_length();
  if (Status begun = write_head(db.file(DatabaseFile::EditJournal), JournalKind::Edit, length,
                                index, {previous, static_cast<size_t>(length)});
      !begun.is_ok())
    return begun;
  Status written = write_at(records, index * length, record, length);
  if (written.is_ok()) written = records.sync();
  if (!written.is_ok()) {
    // The old bytes back, as the journal would put them; where even that
    // fails, the next opener does it.
    if (write_at(records, index * length, previous, length).is_ok() && records.sync().is_ok())
      end_change(db, DatabaseFile::EditJournal).ignore();  // the write's failure is what is said
    return written;
  }
  return end_change(db, DatabaseFile::EditJournal);
}

Status end_change(const Database& db, DatabaseFile journal) {
  return remove_journal(db.file(journal));
}

Status copy_imported(File& imported, File& records, const std::function<bool()>& stop) {
  Status at = imported.seek(0);
  if (at.is_ok()) at = records.seek(0);
  if (!at.is_ok()) return at;
  std::vector<char> block(1 << 20);
  long total = 0;
  for (;;) {
    if (stop && stop()) return Status::stopped();
    Result<long> n = imported.read(block.data(), static_cast<long>(block.size()));
    if (!n.is_ok()) return n.status();
    if (*n == 0) break;
    if (Status written = records.write(block.data(), *n); !written.is_ok()) return written;
    total += *n;
  }
  Status cut = records.truncate(total);
  return cut.is_ok() ? records.sync() : cut;
}

Result<Settled> settle_journals(const std::string& db_name, File& records,
                                const std::function<bool()>& stop) {
  Settled result;
  // An undo left first: it says itself what it fits.
  Result<std::vector<std::string>> undo = settle_undo(db_name, records);
  if (!undo.is_ok()) return undo.status();
  result.done = *undo;
  bool append_undone = false;
  if (journal_beside(db_name)) {
    // A journal is checked against the database it is to fit.
    const int length = record_length_of(db_name);
    for (DatabaseFile which : SETTLED_UNDER_LOCK) {
      const std::string name = database_file(db_name, which);
      if (!present(name)) continue;
      if (length == 0)
        return refused(name,
                       "cannot be checked: " + database_file(db_name, DatabaseFile::Definitions) +
                           " gives no records");
      Result<long> size = records.seek_end();
      if (!size.is_ok()) return unsettled(name, "cannot read the records", size.status());
      if (stop && stop()) return Status::stopped().with_file(name);
      Result<Settled> one = settle_one(which, {db_name, records, length, *size}, stop);
      if (!one.is_ok()) return one;
      result.add(*one);
      append_undone = append_undone || which == DatabaseFile::AppendJournal;
    }
  }
  // Rule 8: the files beside go only once no journal needs them.
  assert(!journal_beside(db_name));
  result.done_more(settle_kept(db_name, records, append_undone));
  result.add(remove_second_names(db_name, records));
  result.add(remove_leftovers(leftovers(db_name)));
  return result;
}

std::vector<std::string> leftovers(const std::string& db_name) {
  return {database_file(db_name, DatabaseFile::Imported),
          database_file(db_name, DatabaseFile::NewRecords),
          database_file(db_name, DatabaseFile::Sorted),
          database_file(db_name, DatabaseFile::Definitions) + ".part"};
}

Result<Settled> recover_database(const std::string& db_name, const std::function<bool()>& stop) {
  Result<Settled> created = settle_creation(db_name);
  if (!created.is_ok()) return created;
  if (!present(database_file(db_name, DatabaseFile::Definitions)) &&
      !present(database_file(db_name, DatabaseFile::Records)))
    // No database: what a creator that is gone left goes, each file under
    // its own lock (record_lock.h, L6); a creator at work holds its own.
    created->add(remove_leftovers({database_file(db_name, DatabaseFile::NewRecords),
                                   database_file(db_name, DatabaseFile::Definitions) + ".part"}));
  if (!journal_beside(db_name)) return created;
  const std::string name = database_file(db_name, DatabaseFile::Records);
  // The exclusive lock for the settling alone (record_lock.h, L5), not
  // waited for: where a writer is at work, whoever opens the record file
  // next settles what it leaves, under the lock it takes.
  Result<std::unique_ptr<File>> records = open_locked(name, OpenMode::ReadWrite);
  if (records.status().code() == Status::Code::InUse) return created;
  if (!records.is_ok()) {
    if (!present(name)) return created;
    return Status::error(
        records.status().code(),
        "cannot be opened to settle what is beside it: " + records.status().reason(), name);
  }
  Result<Settled> result = settle_journals(db_name, **records, stop);
  if (!result.is_ok()) return result;
  created->add(*result);
  return created;
}

Status discard_beside(const std::string& db_name, const std::vector<std::string>& own) {
  // Nothing goes unless all of it can: a name that is not a plain file of
  // its own (a link, a FIFO, a hard link) is refused, naming it, and a file
  // written beside that another program holds is its own (InUse).
  for (const std::string& name : leftovers(db_name))
    if (std::find(own.begin(), own.end(), name) == own.end())
      if (Status there = in_the_way(name); !there.is_ok()) return there;
  const std::vector<DatabaseFile> others = {
      DatabaseFile::AppendJournal, DatabaseFile::ReplaceJournal, DatabaseFile::EditJournal,
      DatabaseFile::CreateJournal, DatabaseFile::SortJournal,    DatabaseFile::CodePage,
      DatabaseFile::UndoJournal,   DatabaseFile::Kept,           DatabaseFile::KeptRecords0,
      DatabaseFile::KeptRecords1};
  for (DatabaseFile which : others)
    if (Status plain = plain_of_its_own(database_file(db_name, which)); !plain.is_ok())
      return plain;
  for (const std::string& name : leftovers(db_name)) {
    if (std::find(own.begin(), own.end(), name) != own.end()) continue;
    if (Status removed = remove_leftover(name); !removed.is_ok()) return removed;
  }
  // Their lock is the record file's (or, for a creator, its new files').
  for (DatabaseFile which : others) {
    const std::string name = database_file(db_name, which);
    if (!present(name)) continue;
    if (Status removed = file_system().remove(name); !removed.is_ok())
      return removed.with_file(name);
  }
  return file_system().sync_directory(db_name);
}

#include "dbfile/kept_version.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include "dbfile/database.h"
#include "dbfile/definition_file.h"
#include "dbfile/journal_file.h"
#include "dbfile/record_lock.h"
#include "dbfile/side_files.h"

namespace {

// A definition file or code page file larger than this is not kept: no
// database's is, and a version is read whole.
constexpr long MAX_TEXT = 64L * 1024;
constexpr long MAX_BODY = 8 * MAX_TEXT;

std::string file_of(const std::string& db_name, DatabaseFile which) {
  return database_file(db_name, which);
}
std::string slot_file(const std::string& db_name, int slot) {
  return file_of(db_name, slot == 0 ? DatabaseFile::KeptRecords0 : DatabaseFile::KeptRecords1);
}

bool present(const std::string& name) {
  return file_system().entry(name).kind != FileInfo::Kind::Missing;
}

FileStamp stamp_of(const FileInfo& info) {
  return {info.device, info.inode, info.size, info.modified};
}
bool same_file(const FileStamp& stamp, const FileInfo& info) {
  return info.kind != FileInfo::Kind::Missing && stamp.device == info.device &&
         stamp.inode == info.inode;
}

// A file's bytes, at most MAX_TEXT of them.
Result<std::string> read_text(File& file) {
  std::string bytes(MAX_TEXT + 1, '\0');
  long got = 0;
  for (;;) {
    Result<long> n = file.read(bytes.data() + got, static_cast<long>(bytes.size()) - got);
    if (!n.is_ok()) return n.status();
    if (*n == 0) break;
    got += *n;
    if (got > MAX_TEXT) return Status::invalid("too large to keep", file.name());
  }
  bytes.resize(got);
  return bytes;
}

int length_of(const std::string& definitions) {
  Result<std::vector<FieldDef>> fields = decode_definition_file(definitions);
  int length = 0;
  if (fields.is_ok())
    for (const FieldDef& field : *fields) length += field.width;
  return length;
}

const char* change_name(KeptChange change) {
  switch (change) {
    case KeptChange::Create:
      return "Create";
    case KeptChange::Replace:
      return "import --replace";
    case KeptChange::Delete:
      return "delete";
    case KeptChange::Sort:
      return "sort";
    case KeptChange::Append:
      return "import";
    case KeptChange::Edit:
      return "edit";
  }
  return "a change";
}

std::string time_said(long long when) {
  const std::time_t t = static_cast<std::time_t>(when);
  std::tm local{};
  char text[32] = "";
  if (localtime_r(&t, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// NAME.UND's body: numbers of eight bytes, texts their length first.
class BodyWriter {
 public:
  void byte(int b) { out_.push_back(static_cast<char>(b)); }
  void number(long long n) { put_le(out_, static_cast<uint64_t>(n), 8); }
  void text(std::string_view s) {
    number(static_cast<long long>(s.size()));
    out_ += s;
  }
  void stamp(const FileStamp& s) {
    number(static_cast<long long>(s.device));
    number(static_cast<long long>(s.inode));
    number(s.size);
    number(s.modified);
  }
  void database_text(const DatabaseText& t) {
    text(t.definitions);
    byte(t.has_code_page);
    text(t.code_page);
  }
  const std::string& bytes() const { return out_; }

 private:
  std::string out_;
};

class BodyReader {
 public:
  explicit BodyReader(const std::string& in) : in_(in) {}
  int byte() {
    if (!take(1)) return 0;
    return static_cast<unsigned char>(in_[at_ - 1]);
  }
  long long number() {
    if (!take(8)) return 0;
    return static_cast<long long>(get_le(in_.data() + at_ - 8, 8));
  }
  std::string text() {
    const long long n = number();
    if (n < 0 || n > MAX_TEXT || !take(static_cast<size_t>(n))) {
      ok_ = false;
      return "";
    }
    return in_.substr(at_ - n, n);
  }
  FileStamp stamp() {
    FileStamp s;
    s.device = static_cast<unsigned long>(number());
    s.inode = static_cast<unsigned long>(number());
    s.size = static_cast<long>(number());
    s.modified = number();
    return s;
  }
  DatabaseText database_text() {
    DatabaseText t;
    t.definitions = text();
    t.has_code_page = byte() != 0;
    t.code_page = text();
    return t;
  }
  bool ok() const { return ok_; }
  bool done() const { return at_ == in_.size(); }

 private:
  bool take(size_t n) {
    if (!ok_ || in_.size() - at_ < n) return ok_ = false;
    at_ += n;
    return true;
  }
  const std::string& in_;
  size_t at_ = 0;
  bool ok_ = true;
};

std::string body_of(const KeptVersion& k) {
  BodyWriter out;
  out.byte(static_cast<char>(k.change));
  out.byte(k.undone);
  out.number(k.when);
  out.byte(k.slot < 0 ? 255 : k.slot);
  out.stamp(k.kept);
  out.number(k.whole);
  out.text(k.stray);
  out.database_text(k.text);
  out.stamp(k.now);
  out.database_text(k.now_text);
  return out.bytes();
}

bool known_change(int c) {
  return c != 0 && std::string_view("CRDSAE").find(c) != std::string::npos;
}

// The version a body says, the record length its head says; none where
// the body is not one.
std::optional<KeptVersion> version_of(BodyReader& in, int record_length) {
  KeptVersion k;
  const int change = in.byte();
  k.change = static_cast<KeptChange>(change);
  k.undone = in.byte() != 0;
  k.when = in.number();
  const int slot = in.byte();
  k.slot = slot == 255 ? -1 : slot;
  k.kept = in.stamp();
  k.whole = static_cast<long>(in.number());
  k.stray = in.text();
  k.text = in.database_text();
  k.now = in.stamp();
  k.now_text = in.database_text();
  k.record_length = record_length;
  if (!in.ok() || !known_change(change) || (slot > 1 && slot != 255)) return std::nullopt;
  return k;
}

Status write_version(const std::string& name, JournalKind kind, const KeptVersion& k) {
  Result<std::unique_ptr<File>> written =
      write_journal(name, kind, k.record_length, k.records(), {body_of(k)});
  if (!written.is_ok()) return written.status();
  Status closed = (*written)->close();
  if (closed.is_ok()) return closed;
  // The close's failure is what is said; one left would be one cut short.
  file_system().remove(name).ignore();
  return closed.with_file(name);
}

// A journal-format file read as a version kept of that kind; none where it
// is not there or was cut short.
Result<std::optional<KeptVersion>> read_version(const std::string& name, JournalKind kind) {
  switch (file_system().entry(name).kind) {
    case FileInfo::Kind::Missing:
      return std::optional<KeptVersion>();
    case FileInfo::Kind::Link:
      return Status::invalid("a link, which is never followed", name);
    case FileInfo::Kind::Regular:
      break;
    default:
      return Status::invalid("not a plain file", name);
  }
  Result<std::unique_ptr<File>> file = file_system().open_beside(name, OpenMode::Read);
  if (!file.is_ok()) return file.status().with_file(name);
  Result<JournalHead> head = read_journal(**file, MAX_BODY);
  if (!head.is_ok())
    return Status::invalid("not a version kept (" + head.status().reason() + ")", name);
  if (!head->whole) return std::optional<KeptVersion>();
  // NAME.UND is an undo's journal once the undo is done: renamed into place.
  const bool fits =
      head->kind == kind || (kind == JournalKind::Kept && head->kind == JournalKind::Undo);
  if (!fits || head->older) return Status::invalid("not the file its name says", name);
  BodyReader in(head->body);
  std::optional<KeptVersion> version = version_of(in, head->record_length);
  if (!version || !in.ok() || !in.done())
    return Status::invalid("not a version kept of this database", name);
  return version;
}

// A kept record file that nothing keeps: a second name of the record file
// (its change killed before it took place), or a plain file of its own.
// Its lock is the record file's, which the writer here holds: another
// program may still have it open and locked, a reader of the record file
// it was or the writer that replaced that, closing, and the removal of its
// name takes nothing from them. Ok where it was taken away or was not
// there.
Status remove_kept_leftover(const std::string& name, File& records) {
  const FileInfo there = file_system().entry(name);
  if (there.kind == FileInfo::Kind::Missing) return {};
  Result<FileInfo> mine = records.identity();
  const bool second_name =
      there.kind == FileInfo::Kind::Regular && mine.is_ok() && there.same_file(*mine);
  if (!second_name)
    if (Status plain = plain_of_its_own(name); !plain.is_ok()) return plain;
  Status removed = file_system().remove(name);
  if (removed.code() == Status::Code::NotFound) return {};
  return removed.with_file(name);
}

// The text put back as the database's: the definitions written beside and
// renamed into place (written where they are, as Create writes them, where
// the definition file is a link), the code page file made anew or removed.
// Each is left alone where it already holds the bytes, so that doing it
// again changes nothing.
Status put_text(const std::string& db_name, const DatabaseText& text) {
  Result<DatabaseText> now = read_database_text(db_name);
  const std::string definitions = file_of(db_name, DatabaseFile::Definitions);
  const long size = static_cast<long>(text.definitions.size());
  if (!now.is_ok() || now->definitions != text.definitions) {
    if (!present(definitions) || file_system().replaceable(definitions)) {
      Result<std::unique_ptr<File>> part = create_own(definitions + ".part");
      if (!part.is_ok()) return part.status();
      Status written = (*part)->write(text.definitions.data(), size);
      if (written.is_ok()) written = (*part)->sync();
      if (written.is_ok()) written = file_system().replace(definitions + ".part", definitions);
      if (!written.is_ok()) {
        remove_side_file(std::move(*part)).ignore();  // the write's failure is what is said
        return written;
      }
    } else {
      Result<std::unique_ptr<File>> file = file_system().open(definitions, OpenMode::Create);
      if (!file.is_ok()) return file.status();
      Status written = (*file)->write(text.definitions.data(), size);
      if (written.is_ok()) written = (*file)->sync();
      if (written.is_ok()) written = (*file)->close();
      if (!written.is_ok()) return written;
    }
  }
  if (now.is_ok() && now->has_code_page == text.has_code_page && now->code_page == text.code_page)
    return {};
  const std::string code_page = file_of(db_name, DatabaseFile::CodePage);
  if (Status plain = plain_of_its_own(code_page); !plain.is_ok()) return plain;
  if (present(code_page))
    if (Status removed = file_system().remove(code_page); !removed.is_ok())
      return removed.with_file(code_page);
  if (text.has_code_page) {
    Result<std::unique_ptr<File>> file = file_system().create_side_file(code_page, SideFile::Kept);
    if (!file.is_ok()) return file.status().with_file(code_page);
    Status written =
        (*file)->write(text.code_page.data(), static_cast<long>(text.code_page.size()));
    if (written.is_ok()) written = (*file)->sync();
    if (written.is_ok()) written = (*file)->close();
    if (!written.is_ok()) return written.with_file(code_page);
  }
  return file_system().sync_directory(code_page);
}

// Why what is kept cannot be put back as it is, whatever the database: its
// definitions not for records of the length it says, its code page none
// there is, its record file not the one it kept. Empty where it fits.
std::string why_unfit(const std::string& db_name, const KeptVersion& k) {
  const std::string kept = file_of(db_name, DatabaseFile::Kept);
  Result<std::vector<FieldDef>> fields = decode_definition_file(k.text.definitions);
  if (!fields.is_ok())
    return kept + ": its definitions cannot be read (" + fields.status().reason() + ")";
  if (length_of(k.text.definitions) != k.record_length)
    return kept + ": its definitions are not for the records it keeps";
  if (k.text.has_code_page)
    if (Result<CodePage> page = code_page_of_text(k.text.code_page, kept); !page.is_ok())
      return kept + ": its code page file names none there is";
  if (k.slot < 0) {
    if (k.whole + static_cast<long>(k.stray.size()) != k.kept.size ||
        (k.record_length > 0 &&
         (k.whole % k.record_length != 0 || static_cast<long>(k.stray.size()) >= k.record_length)))
      return kept + ": not the records of an append";
    return "";
  }
  const std::string records = slot_file(db_name, k.slot);
  if (Status plain = plain_of_its_own(records); !plain.is_ok()) return plain.message();
  const FileInfo there = file_system().entry(records);
  if (there.kind == FileInfo::Kind::Missing) return records + ": missing";
  if (!same_file(k.kept, there) || there.size != k.kept.size || there.modified != k.kept.modified)
    return records + ": not the record file " + kept + " keeps";
  return "";
}

}  // namespace

Result<DatabaseText> read_database_text(const std::string& db_name) {
  DatabaseText text;
  const std::string definitions = file_of(db_name, DatabaseFile::Definitions);
  Result<std::unique_ptr<File>> file = file_system().open(definitions, OpenMode::Read);
  if (!file.is_ok()) return file.status().with_file(definitions);
  Result<std::string> bytes = read_text(**file);
  if (!bytes.is_ok()) return bytes.status().with_file(definitions);
  text.definitions = std::move(*bytes);
  const std::string code_page = file_of(db_name, DatabaseFile::CodePage);
  if (!present(code_page)) return text;
  if (Status plain = plain_of_its_own(code_page); !plain.is_ok()) return plain;
  Result<std::unique_ptr<File>> page = file_system().open_beside(code_page, OpenMode::Read);
  if (!page.is_ok()) return page.status().with_file(code_page);
  bytes = read_text(**page);
  if (!bytes.is_ok()) return bytes.status().with_file(code_page);
  text.has_code_page = true;
  text.code_page = std::move(*bytes);
  return text;
}

Result<std::optional<KeptVersion>> read_kept(const std::string& db_name) {
  return read_version(file_of(db_name, DatabaseFile::Kept), JournalKind::Kept);
}

Status forget_kept(const std::string& db_name, File& records) {
  const std::string kept = file_of(db_name, DatabaseFile::Kept);
  // A file under the name that is no version kept is not this writer's to
  // take away: it is refused, naming it, as a journal that is none is.
  if (Result<std::optional<KeptVersion>> read = read_kept(db_name); !read.is_ok())
    return read.status();
  if (present(kept)) {
    if (Status plain = plain_of_its_own(kept); !plain.is_ok()) return plain;
    // Once it is gone for good, the record files it kept are nobody's.
    if (Status removed = remove_journal(kept); !removed.is_ok()) return removed;
  }
  for (int slot : {0, 1}) {
    const std::string name = slot_file(db_name, slot);
    if (!present(name)) continue;
    if (Status removed = remove_kept_leftover(name, records); !removed.is_ok()) return removed;
  }
  return {};
}

Status replace_keeping(const std::string& db_name, KeptChange change, const DatabaseText& before,
                       const DatabaseText& after, File& records, File& replacement) {
  const std::string name = file_of(db_name, DatabaseFile::Records);
  if (Status forgot = forget_kept(db_name, records); !forgot.is_ok()) return forgot;
  const std::string slot = slot_file(db_name, 0);
  if (Status linked = records.link_as(slot); !linked.is_ok()) return linked;
  // NAME.UND keeps the records by this name: on disk before NAME.UND is,
  // which a file system may put on disk with its own sync alone.
  if (Status synced = file_system().sync_directory(slot); !synced.is_ok()) {
    file_system().remove(slot).ignore();  // the sync's failure is what is said (K2)
    return synced;
  }
  KeptVersion k;
  k.change = change;
  k.when = static_cast<long long>(std::time(nullptr));
  k.record_length = length_of(before.definitions);
  k.slot = 0;
  Result<FileInfo> old_file = records.identity();
  Result<FileInfo> new_file = replacement.identity();
  Status kept = old_file.is_ok() ? new_file.status() : old_file.status();
  if (kept.is_ok()) {
    k.kept = stamp_of(*old_file);
    k.text = before;
    k.now = stamp_of(*new_file);
    k.now_text = after;
    kept = write_version(file_of(db_name, DatabaseFile::Kept), JournalKind::Kept, k);
  }
  if (!kept.is_ok()) {
    // A second name left is taken away by the next writer (K2).
    file_system().remove(slot).ignore();
    return kept;
  }
  Status placed = file_system().replace(replacement.name(), name);
  if (placed.is_ok() || placed.code() == Status::Code::NotDurable) return placed;
  // Nothing changed: what NAME.UND keeps is the record file itself, which
  // the next writer forgets where this cannot (K2).
  forget_kept(db_name, records).ignore();
  return placed;
}

Status replace_keeping(const std::string& db_name, KeptChange change, File& records,
                       File& replacement) {
  Result<DatabaseText> text = read_database_text(db_name);
  if (text.is_ok()) return replace_keeping(db_name, change, *text, *text, records, replacement);
  if (text.status().code() != Status::Code::Invalid) return text.status();
  if (Status forgot = forget_kept(db_name, records); !forgot.is_ok()) return forgot;
  return file_system().replace(replacement.name(), file_of(db_name, DatabaseFile::Records));
}

Status keep_append(const std::string& db_name, File& records, long whole, std::string_view stray) {
  if (!file_system().replaceable(file_of(db_name, DatabaseFile::Records))) return {};
  Result<DatabaseText> text = read_database_text(db_name);
  // Text that cannot be kept keeps nothing.
  if (!text.is_ok())
    return text.status().code() == Status::Code::Invalid ? Status() : text.status();
  Result<FileInfo> now = records.identity();
  if (!now.is_ok()) return now.status();
  KeptVersion k;
  k.change = KeptChange::Append;
  k.when = static_cast<long long>(std::time(nullptr));
  k.record_length = length_of(text->definitions);
  k.kept.size = whole + static_cast<long>(stray.size());
  k.whole = whole;
  k.stray = stray;
  k.text = *text;
  k.now = stamp_of(*now);
  k.now_text = *text;
  return write_version(file_of(db_name, DatabaseFile::Kept), JournalKind::Kept, k);
}

Result<std::vector<std::string>> settle_undo(const std::string& db_name, File& records) {
  const std::string name = file_of(db_name, DatabaseFile::UndoJournal);
  if (!present(name)) return std::vector<std::string>();
  Result<std::optional<KeptVersion>> read = read_version(name, JournalKind::Undo);
  if (!read.is_ok()) return Status::invalid(read.status().reason(), name);
  if (!*read) {
    if (Status removed = remove_journal(name); !removed.is_ok()) return removed;
    return std::vector<std::string>{name + ": cut short by its writer's death, removed"};
  }
  const KeptVersion& next = **read;
  Result<FileInfo> mine = records.identity();
  if (!mine.is_ok())
    return Status::error(mine.status().code(),
                         "cannot read the records: " + mine.status().message(), name);
  if (same_file(next.now, *mine)) {
    // The records are back: the rest is done again from the start.
    Status done = put_text(db_name, next.now_text);
    if (done.is_ok()) done = file_system().replace(name, file_of(db_name, DatabaseFile::Kept));
    if (!done.is_ok())
      return Status::error(done.code(), "cannot finish the undo: " + done.message(), name);
    return std::vector<std::string>{name + ": an undo its writer left finished"};
  }
  if (!same_file(next.kept, *mine))
    return Status::invalid("not a journal of this database (the record file is neither version)",
                           name);
  // The records never moved: the undo never began.
  if (Status removed = remove_journal(name); !removed.is_ok()) return removed;
  return std::vector<std::string>{name + ": an undo its writer left undone"};
}

std::vector<std::string> settle_kept(const std::string& db_name, File& records,
                                     bool append_undone) {
  std::vector<std::string> said;
  const std::string kept_name = file_of(db_name, DatabaseFile::Kept);
  Result<std::optional<KeptVersion>> kept = read_kept(db_name);
  // One that is not a version kept is not this writer's: undo and check
  // say what it is, and the record files beside stay with it.
  if (!kept.is_ok()) return said;
  Result<FileInfo> mine = records.identity();
  if (!mine.is_ok()) return said;
  if (!*kept && present(kept_name) && remove_journal(kept_name).is_ok())
    said.push_back(kept_name + ": cut short by its writer's death, removed");
  if (*kept) {
    const KeptVersion& k = **kept;
    const bool never = k.slot >= 0
                           ? file_system().entry(slot_file(db_name, k.slot)).same_file(*mine)
                           : append_undone && mine->size == k.kept.size;
    if (never) {
      if (forget_kept(db_name, records).is_ok())
        said.push_back(kept_name + ": kept for a change that never took place, removed");
      return said;
    }
  }
  bool removed = false;
  for (int slot : {0, 1}) {
    const std::string name = slot_file(db_name, slot);
    if ((*kept && (*kept)->slot == slot) || !present(name)) continue;
    if (remove_kept_leftover(name, records).is_ok()) {
      said.push_back(name + ": left by a writer that is gone, removed");
      removed = true;
    }
  }
  // As every leftover's removal: gone for good, or removed again.
  if (removed) file_system().sync_directory(kept_name).ignore();
  return said;
}

std::string kept_records_said(const KeptVersion& k) {
  const long n = k.records();
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

std::string kept_when_said(const KeptVersion& k) {
  return std::string("as they were ") + (k.undone ? "after " : "before ") + change_name(k.change) +
         ", " + time_said(k.when);
}

std::string kept_said(const KeptVersion& k) {
  return kept_records_said(k) + " " + kept_when_said(k);
}

std::string why_not_undone(const std::string& db_name, const KeptVersion& k, File& records) {
  if (std::string unfit = why_unfit(db_name, k); !unfit.empty()) return unfit;
  const std::string since = std::string(" since the ") + (k.undone ? "undo of the " : "") +
                            change_name(k.change) + " of " + time_said(k.when) +
                            "; both versions are kept";
  Result<FileInfo> mine = records.identity();
  if (!mine.is_ok()) return mine.status().message();
  if (!same_file(k.now, *mine)) return "the record file was replaced" + since;
  if (mine->size != k.now.size) return "records were added or removed" + since;
  if (mine->modified != k.now.modified) return "records were changed" + since;
  Result<DatabaseText> text = read_database_text(db_name);
  if (!text.is_ok()) return text.status().message();
  // A Create leaves no records, which any definitions fit: those it wrote
  // last, or "no fields" where it was stopped before.
  if (k.change == KeptChange::Create && !k.undone) return "";
  if (text->definitions != k.now_text.definitions) return "its definitions were changed" + since;
  if (text->has_code_page != k.now_text.has_code_page || text->code_page != k.now_text.code_page)
    return "its code page file was changed" + since;
  return "";
}

namespace {

// Seconds undo waits for another program to let go of the kept file it
// puts back.
constexpr int KEPT_HOLDER_WAIT = 5;

// The records undo puts back, held under the name of the slot they come
// from: the kept file, or an append's records before it copied into a file
// of their own and synced.
Result<std::unique_ptr<File>> records_to_put_back(const std::string& db_name, const KeptVersion& k,
                                                  File& records) {
  const std::string from_name = slot_file(db_name, k.slot >= 0 ? k.slot : 0);
  if (k.slot >= 0) {
    // Held here, so that the next writer waits for the undo to end once it
    // is the record file. Another program may hold it still as the record
    // file it was: the writer that kept it, letting go a moment after the
    // record file, or a reader reading on. That is waited for, as a lock.
    Result<std::unique_ptr<File>> held = retry_while_in_use(
        from_name, {.seconds = KEPT_HOLDER_WAIT}, [&] { return hold_beside(from_name); });
    if (held.is_ok() && !*held) return Status::error(Status::Code::NotFound, "missing", from_name);
    return held;
  }
  Result<std::unique_ptr<File>> made = create_own(from_name);
  if (!made.is_ok()) return made;
  std::vector<char> block(1 << 20);
  Status copied;
  for (long at = 0; copied.is_ok() && at < k.whole; at += static_cast<long>(block.size())) {
    const long n = std::min(k.whole - at, static_cast<long>(block.size()));
    copied = read_all_at(records, at, block.data(), n);
    if (copied.is_ok()) copied = (*made)->write(block.data(), n);
  }
  if (copied.is_ok() && !k.stray.empty())
    copied = (*made)->write(k.stray.data(), static_cast<long>(k.stray.size()));
  if (copied.is_ok()) copied = (*made)->sync();
  if (copied.is_ok()) return made;
  remove_side_file(std::move(*made)).ignore();  // the copy's failure is what is said
  return copied;
}

// What NAME.UND says once undo is done: the database as it is now kept in
// the other slot, the version put back (back) as the database.
Result<KeptVersion> version_after_undo(const std::string& db_name, const KeptVersion& k,
                                       File& records, File& back) {
  Result<DatabaseText> text = read_database_text(db_name);
  if (!text.is_ok()) return text.status();
  Result<FileInfo> now = records.identity();
  if (!now.is_ok()) return now.status();
  Result<FileInfo> coming = back.identity();
  if (!coming.is_ok()) return coming.status();
  KeptVersion next;
  next.change = k.change;
  next.undone = !k.undone;
  next.when = k.when;
  next.record_length = length_of(text->definitions);
  next.slot = k.slot >= 0 ? 1 - k.slot : 1;
  next.kept = stamp_of(*now);
  next.text = *text;
  next.now = stamp_of(*coming);
  next.now_text = k.text;
  return next;
}

// The switch itself (K5), once the records to put back are held: what is
// there now given the other slot's name, the journal, the records renamed
// into place, the text put back, the journal renamed over NAME.UND.
Status switch_versions(const std::string& db_name, const KeptVersion& k, const KeptVersion& next,
                       File& records, File& back) {
  const std::string name = file_of(db_name, DatabaseFile::Records);
  const std::string other = slot_file(db_name, next.slot);
  const std::string journal = file_of(db_name, DatabaseFile::UndoJournal);
  if (Status cleared = remove_kept_leftover(other, records); !cleared.is_ok()) return cleared;
  if (Status linked = records.link_as(other); !linked.is_ok()) return linked;
  // The journal keeps the records by this name: on disk before it is.
  Status begun = file_system().sync_directory(other);
  if (begun.is_ok()) begun = write_version(journal, JournalKind::Undo, next);
  if (!begun.is_ok()) {
    file_system().remove(other).ignore();  // a second name left goes with the next writer
    return begun;
  }
  Status placed = file_system().replace(back.name(), name);
  if (!placed.is_ok() && placed.code() != Status::Code::NotDurable) {
    // Nothing moved: the journal guards nothing.
    if (remove_journal(journal).is_ok()) file_system().remove(other).ignore();
    return placed;
  }
  Status done = put_text(db_name, k.text);
  if (done.is_ok()) done = file_system().replace(journal, file_of(db_name, DatabaseFile::Kept));
  if (!done.is_ok())
    return Status::error(
        done.code(), "the records are back; the next opener finishes the rest: " + done.message());
  return placed;
}

}  // namespace

Result<KeptVersion> undo_kept(const std::string& db_name, File& records) {
  const std::string name = file_of(db_name, DatabaseFile::Records);
  Result<std::optional<KeptVersion>> read = read_kept(db_name);
  if (!read.is_ok()) return read.status();
  if (!*read) return Status::error(Status::Code::NotFound, "nothing kept to undo", name);
  const KeptVersion& k = **read;
  if (std::string why = why_not_undone(db_name, k, records); !why.empty())
    return Status::invalid(why);
  if (!file_system().replaceable(name))
    return Status::invalid("a record file of other names (a hard link) is put back by no rename",
                           name);
  Result<std::unique_ptr<File>> back = records_to_put_back(db_name, k, records);
  if (!back.is_ok()) return back.status();
  Result<KeptVersion> next = version_after_undo(db_name, k, records, **back);
  Status done = next.is_ok() ? switch_versions(db_name, k, *next, records, **back) : next.status();
  if (!done.is_ok() && k.slot < 0) {
    // An append's records copied for the undo go while still held, where
    // they never took the record file's place.
    Result<FileInfo> copy = (*back)->identity();
    if (copy.is_ok() && !file_system().entry(name).same_file(*copy))
      remove_side_file(std::move(*back)).ignore();  // the undo's failure is what is said
  }
  if (!done.is_ok()) return done;
  return k;
}

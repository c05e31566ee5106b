/*
 * Names a database's files, does the arithmetic on its fields and records, and opens a database by
 * its typed name. Opening runs in a fixed order: the name is checked, a change left half done is
 * settled, then the definitions and the code page are read, and only then is a Database built.
 * Every file name comes from one function, which also lets a failure be traced back to the file's
 * role. Each step returns its failure at once, so that no partly loaded database gets out.
 */
#include "dbfile/database.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "dbfile/definition_file.h"
#include "dbfile/file_io.h"
#include "dbfile/journal.h"
#include "dbfile/side_files.h"
#include "text/capitals.h"

std::string database_file(const std::string& db_name, DatabaseFile which) {
  switch (which) {
    case DatabaseFile::Definitions:
      return db_name + ".FLD";
    case DatabaseFile::Records:
      return db_name + ".DBS";
    case DatabaseFile::Sorted:
      return db_name + ".SRT";
    case DatabaseFile::Imported:
      return db_name + ".IMP";
    case DatabaseFile::CodePage:
      return db_name + ".CPG";
    case DatabaseFile::AppendJournal:
      return db_name + ".APJ";
    case DatabaseFile::ReplaceJournal:
      return db_name + ".RPJ";
    case DatabaseFile::CreateJournal:
      return db_name + ".CRJ";
    case DatabaseFile::SortJournal:
      return db_name + ".SRJ";
    case DatabaseFile::EditJournal:
      return db_name + ".EDJ";
    case DatabaseFile::NewRecords:
      return db_name + ".NEW";
    case DatabaseFile::Kept:
      return db_name + ".UND";
    case DatabaseFile::KeptRecords0:
      return db_name + ".UN0";
    case DatabaseFile::KeptRecords1:
      return db_name + ".UN1";
    case DatabaseFile::UndoJournal:
      return db_name + ".UNJ";
  }
  // Reached only by a value that is none of the enumerators.
  return db_name;
}

std::optional<DatabaseFile> concerned_file(const std::string& db_name, const Status& failure) {
  // Tested first, because this failure carries the variable's name, which matches none of the file
  // names below.
  if (failure.file() == CODE_PAGE_VARIABLE) return DatabaseFile::CodePage;
  // The enumerators are listed by hand: one added to DatabaseFile but not here would give nullopt
  // for its failures.
  for (DatabaseFile which :
       {DatabaseFile::Definitions, DatabaseFile::Records, DatabaseFile::Sorted,
        DatabaseFile::Imported, DatabaseFile::CodePage, DatabaseFile::AppendJournal,
        DatabaseFile::ReplaceJournal, DatabaseFile::CreateJournal, DatabaseFile::SortJournal,
        DatabaseFile::EditJournal, DatabaseFile::NewRecords, DatabaseFile::Kept,
        DatabaseFile::KeptRecords0, DatabaseFile::KeptRecords1, DatabaseFile::UndoJournal})
    if (failure.file() == database_file(db_name, which)) return which;
  return std::nullopt;
}

Database::Database(std::string db_name, std::vector<FieldDef> field_defs, CodePage code_page)
    : db_name_(std::move(db_name)),
      field_defs_(std::move(field_defs)),
      code_page_(std::move(code_page)) {
  // Each offset is the sum of the widths before it, so it is stored before the width is added:
  // widths 15, 5 and 8 give offsets 0, 15 and 20 and a record length of 28.
  for (const FieldDef& field : field_defs_) {
    offsets_.push_back(record_length_);
    record_length_ += field.width;
  }
}

// The typed name may run on past the stored one, but not fall short of it: LASTNAME finds LAST,
// LAS does not. With fields A and AB in that order, AB finds A.
int Database::lookup_field(std::string_view typed) const {
  for (int k = 0; k < field_count(); k++)
    if (typed.substr(0, field_defs_[k].name.size()) == field_defs_[k].name) return k;
  return -1;
}

long record_count(long file_size, int length) {
  // The length is tested first, as a database without fields has length 0 and would divide by it.
  // With length 28, a file of 100 bytes holds 3 records, and the 16 bytes left over are not
  // counted.
  return (length <= 0 || file_size <= 0) ? 0 : file_size / length;
}

// Records count from 1: with length 28, record 1 starts at 0 and record 3 at 56.
long record_offset(long n, int length) { return (n - 1) * length; }

bool legal_database_name(const std::string& name) {
  // No control byte either: a name is typed, and shown in messages.
  const bool controls = std::any_of(name.begin(), name.end(), [](char c) {
    // Without the cast, bytes from 128 up would be negative where char is signed, and would pass
    // for control bytes.
    return static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) == 127;
  });
  return !controls && name.find('/') == std::string::npos &&
         name.find_first_not_of('.') != std::string::npos;
}

Result<Database> load_database(const std::string& typed_name, const std::function<bool()>& stop) {
  const std::string name = capitals(typed_name);
  const std::string definitions = database_file(name, DatabaseFile::Definitions);
  if (name.empty() || !legal_database_name(name))
    return Status::error(Status::Code::NotFound, "not a database name", definitions);
  // This comes before anything is read, since settling may still put the database's files in
  // place. It comes after the name check, so that a refused name leads to no file.
  if (Result<Settled> settled = recover_database(name, stop); !settled.is_ok())
    return settled.status();
  Result<std::unique_ptr<File>> file = file_system().open(definitions, OpenMode::Read);
  // One that cannot be opened (not there, or no plain file) is not found.
  if (!file.is_ok() && file.status().code() == Status::Code::Invalid)
    return Status::error(Status::Code::NotFound, file.status().reason(), definitions);
  if (!file.is_ok()) return file.status().with_file(definitions);
  Result<std::vector<FieldDef>> fields = read_definition_file(**file);
  if (!fields.is_ok()) return fields.status().with_file(definitions);
  Result<CodePage> code_page = read_code_page(name);
  // Passed on with the file it already names, which need not be the definition file.
  if (!code_page.is_ok()) return code_page.status();
  return Database(name, std::move(*fields), std::move(*code_page));
}

Result<CodePage> read_code_page(const std::string& db_name) {
  const std::string file_name = database_file(db_name, DatabaseFile::CodePage);
  // A code page taken from anything but a plain file of the database's own
  // would give its bytes letters they are not.
  const FileInfo::Kind kind = file_system().entry(file_name).kind;
  if (kind == FileInfo::Kind::Missing) return default_code_page();
  if (kind == FileInfo::Kind::Link)
    return Status::invalid("a link, which is never followed", file_name);
  if (kind != FileInfo::Kind::Regular) return Status::invalid("not a plain file", file_name);
  // The kind was looked up by name, and the name may lead elsewhere by now. open_beside checks
  // again on the opened file, and refuses hard links too.
  Result<std::unique_ptr<File>> file = file_system().open_beside(file_name, OpenMode::Read);
  if (!file.is_ok()) return file.status().with_file(file_name);
  std::string text(256, '\0');
  Result<long> n = (*file)->read(text.data(), static_cast<long>(text.size()));
  if (!n.is_ok()) return n.status().with_file(file_name);
  // Cut to the bytes actually read, or the buffer's zero bytes would become part of the name.
  text.resize(*n);
  return code_page_of_text(text, file_name);
}

Result<CodePage> code_page_of_text(std::string text, const std::string& file_name) {
  // The minimum keeps resize from lengthening a short text with zero bytes.
  text.resize(std::min<size_t>(text.size(), 256));
  // Its first line, a byte-order mark (as some editors write one) and the
  // blanks around the name aside.
  if (text.compare(0, 3, "\xef\xbb\xbf") == 0) text.erase(0, 3);
  text = text.substr(0, text.find_first_of("\r\n"));
  text.erase(0, text.find_first_not_of(" \t"));
  // For a text of blanks alone the line above has erased everything; npos + 1 is then 0, and
  // erasing from 0 leaves it empty. A line of " ABC " ends as "ABC".
  text.erase(text.find_last_not_of(" \t") + 1);
  // The message quotes the file's line escaped, as every name of a
  // character set refused is.
  Result<CodePage> page = CodePage::named(text);
  if (!page.is_ok()) return Status::error(page.status().code(), page.status().reason(), file_name);
  return page;
}

Status put_code_page_file(const std::string& db_name, const CodePage* chosen) {
  const std::string file_name = database_file(db_name, DatabaseFile::CodePage);
  // The one a database replaced had goes, under the creator's lock; a
  // link there is refused, never removed, as everything beside is.
  if (Status plain = plain_of_its_own(file_name); !plain.is_ok()) return plain;
  // The old file must go first, as create_side_file refuses a name that is taken.
  if (file_system().entry(file_name).kind != FileInfo::Kind::Missing)
    if (Status removed = file_system().remove(file_name); !removed.is_ok())
      return removed.with_file(file_name);
  if (!chosen) return {};
  const std::string text = chosen->name() + "\n";
  // Made new, so that a link planted under the name is never written through.
  Result<std::unique_ptr<File>> file = file_system().create_side_file(file_name, SideFile::Kept);
  if (!file.is_ok()) return file.status().with_file(file_name);
  Status written = (*file)->write(text.data(), static_cast<long>(text.size()));
  if (written.is_ok()) written = (*file)->sync();
  // Closed even after a failed write or sync, but the earlier failure is the one reported. The
  // directory is synced last, and only once the contents are on disk, so that the new name lasts
  // too.
  Status closed = (*file)->close();
  if (written.is_ok()) written = closed;
  if (written.is_ok()) written = file_system().sync_directory(file_name);
  return written.with_file(file_name);
}

#include "dbfile/database.h"

#include <functional>
#include <utility>

#include "dbfile/definition_file.h"
#include "dbfile/file_io.h"
#include "dbfile/journal.h"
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
  }
  return db_name;
}

Database::Database(std::string db_name, std::vector<FieldDef> field_defs, CodePage code_page)
    : db_name_(std::move(db_name)),
      field_defs_(std::move(field_defs)),
      code_page_(std::move(code_page)) {
  for (const FieldDef& field : field_defs_) {
    offsets_.push_back(record_length_);
    record_length_ += field.width;
  }
}

int Database::lookup_field(std::string_view typed) const {
  for (int k = 0; k < field_count(); k++)
    if (typed.substr(0, field_defs_[k].name.size()) == field_defs_[k].name) return k;
  return -1;
}

long record_count(long file_size, int length) {
  return (length <= 0 || file_size <= 0) ? 0 : file_size / length;
}

long record_offset(long n, int length) { return (n - 1) * length; }

bool legal_database_name(const std::string& name) {
  return name.find('/') == std::string::npos && name.find_first_not_of('.') != std::string::npos;
}

DatabaseLoad load_database(const std::string& typed_name, Database* db, std::string* why,
                           const std::function<bool()>& stop, std::string* journal) {
  const std::string name = capitals(typed_name);
  if (name.empty() || !legal_database_name(name)) return DatabaseLoad::NotFound;
  const Recovery recovery = recover_database(name, stop);
  if (recovery.refuses()) {
    if (why) *why = recovery.why;
    if (journal) *journal = recovery.journal;
    return recovery.settled == Settled::Refused ? DatabaseLoad::JournalRefused
                                                : DatabaseLoad::Unfinished;
  }
  std::unique_ptr<File> file =
      file_system().open(database_file(name, DatabaseFile::Definitions), OpenMode::Read);
  if (!file) return DatabaseLoad::NotFound;
  std::vector<FieldDef> fields;
  if (read_definition_file(*file, &fields, why) != 0) return DatabaseLoad::Malformed;
  std::optional<CodePage> code_page = read_code_page(name, why);
  if (!code_page) return DatabaseLoad::BadCodePage;
  *db = Database(name, std::move(fields), std::move(*code_page));
  return DatabaseLoad::Ok;
}

std::optional<CodePage> read_code_page(const std::string& db_name, std::string* why) {
  const std::string file_name = database_file(db_name, DatabaseFile::CodePage);
  // A code page taken from anything but a plain file of the database's own
  // would give its bytes letters they are not.
  const FileInfo::Kind kind = file_system().entry(file_name).kind;
  if (kind == FileInfo::Kind::Missing) return default_code_page(why);
  std::unique_ptr<File> file = kind == FileInfo::Kind::Regular
                                   ? file_system().open_beside(file_name, OpenMode::Read)
                                   : nullptr;
  std::string text(256, '\0');
  long n = file ? file->read(text.data(), static_cast<long>(text.size())) : -1;
  if (n < 0) {
    if (why)
      *why = file_name + ": " +
             (kind == FileInfo::Kind::Link      ? std::string("a link, which is never followed")
              : kind != FileInfo::Kind::Regular ? std::string("not a plain file")
                                                : last_failure());
    return std::nullopt;
  }
  text.resize(n);
  text = text.substr(0, text.find_first_of("\r\n"));
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  std::optional<CodePage> page = CodePage::named(text, why);
  if (!page && why) *why = file_name + ": " + *why;
  return page;
}

int put_code_page_file(const std::string& db_name, const CodePage* chosen) {
  const std::string file_name = database_file(db_name, DatabaseFile::CodePage);
  if (!chosen) {
    if (file_system().remove(file_name) == 0) return 0;
    return file_system().entry(file_name).kind == FileInfo::Kind::Missing ? 0 : -1;
  }
  const std::string text = chosen->name() + "\n";
  // Made new, so that a link planted under the name is never written through.
  std::unique_ptr<File> file = file_system().create_side_file(file_name, SideFile::Kept);
  bool written = file && file->write(text.data(), static_cast<long>(text.size())) ==
                             static_cast<long>(text.size());
  written = written && file->sync() == 0;
  written = file && file->close() == 0 && written;
  return written && file_system().sync_directory(file_name) == 0 ? 0 : -1;
}

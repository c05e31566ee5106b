#include "dbfile/database.h"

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

DatabaseLoad load_database(const std::string& typed_name, Database* db, std::string* why) {
  const std::string name = capitals(typed_name);
  if (name.empty() || !legal_database_name(name)) return DatabaseLoad::NotFound;
  if (recover_database(name) == Recovery::Failed) {
    if (why) *why = "a change a stopped program left in " + name + " could not be finished";
    return DatabaseLoad::Unfinished;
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
  std::unique_ptr<File> file = file_system().open(file_name, OpenMode::Read);
  if (!file) return default_code_page(why);
  std::string text(256, '\0');
  long n = file->read(text.data(), static_cast<long>(text.size()));
  text.resize(n < 0 ? 0 : n);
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
    return file_system().open(file_name, OpenMode::Read) ? -1 : 0;
  }
  const std::string text = chosen->name() + "\n";
  std::unique_ptr<File> file = file_system().open(file_name, OpenMode::Create);
  bool written = file && file->write(text.data(), static_cast<long>(text.size())) ==
                             static_cast<long>(text.size());
  written = written && file->sync() == 0;
  written = file && file->close() == 0 && written;
  return written ? 0 : -1;
}

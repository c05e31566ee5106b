#include "csv/csv_common.h"

#include <cstdio>
#include <vector>

#include "dbfile/record_file.h"
#include "text/capitals.h"
#include "text/shown.h"

int complain(const std::string& message) {
  std::fprintf(stderr, "quartole-csv: %s\n", message.c_str());
  return 1;
}

int complain_with_reason(const std::string& message) {
  return complain(message + ": " + last_failure());
}

bool database_name(const std::string& typed, std::string* name) {
  *name = capitals(typed);
  if (name->empty() || name->size() > DB_NAME_LENGTH || !legal_database_name(*name)) {
    complain("'" + escaped(typed) + "' is not a database name (1 to 10 characters, no '/')");
    return false;
  }
  return true;
}

bool open_named_database(const std::string& typed, Database* db) {
  std::string name;
  if (!database_name(typed, &name)) return false;
  const std::string definitions = database_file(name, DatabaseFile::Definitions);
  std::string why;
  switch (load_database(name, db, &why)) {
    case DatabaseLoad::Ok:
      break;
    case DatabaseLoad::NotFound:
      return complain_with_reason("cannot open " + definitions) == 0;
    case DatabaseLoad::Malformed:
      return complain(definitions + ": " + why) == 0;
    case DatabaseLoad::BadCodePage:
    case DatabaseLoad::JournalRefused:
    case DatabaseLoad::Unfinished:
      return complain(why) == 0;
  }
  if (db->field_count() == 0) return complain(definitions + ": the database has no fields") == 0;
  return true;
}

std::unique_ptr<File> open_records(const Database& db, OpenMode mode) {
  const std::string name = db.file(DatabaseFile::Records);
  std::unique_ptr<File> file;
  switch (open_locked(name, mode, &file)) {
    case LockedOpen::Ok:
      return file;
    case LockedOpen::Missing:
      complain_with_reason("cannot open " + name);
      return nullptr;
    case LockedOpen::InUse:
      complain(name + " is in use by another program; try again when it is done");
      return nullptr;
  }
  return nullptr;
}

std::optional<CsvEncoding> csv_encoding(const CsvOptions& options, const CodePage& code_page) {
  std::string why;
  std::optional<CsvEncoding> encoding = CsvEncoding::named(options.encoding, code_page, &why);
  if (!encoding) complain("--encoding: " + why);
  return encoding;
}

bool remove_side_file(const std::string& name) {
  if (file_system().remove(name) == 0) return true;
  complain_with_reason("cannot remove " + name);
  return false;
}

std::string separator_hint(const std::vector<std::string>& header, const CsvOptions& options) {
  if (options.separator_given || header.size() != 1) return "";
  if (header[0].find(';') != std::string::npos)
    return "the header has no ',' but has ';': try -d ';'";
  if (header[0].find('\t') != std::string::npos)
    return "the header has no ',' but has tabs: try -t";
  return "";
}

bool CsvInput::open(const CsvOptions& options) {
  const bool standard = options.input.empty() || options.input == "-";
  label_ = standard ? "stdin" : options.input;
  file_ = standard ? file_system().standard_input()
                   : file_system().open(options.input, OpenMode::Stream);
  if (!file_) return complain_with_reason("cannot open " + escaped(label_)) == 0;
  return true;
}

bool CsvInput::read(CsvReader& reader) {
  std::vector<char> buffer(BLOCK);
  for (;;) {
    long n = file_->read(buffer.data(), BLOCK);
    if (n < 0) return complain_with_reason("cannot read " + escaped(label_)) == 0;
    if (n == 0) break;
    if (!reader.feed(buffer.data(), n))
      return complain(escaped(label_) + ":" + reader.error()) == 0;
  }
  if (!reader.finish()) return complain(escaped(label_) + ":" + reader.error()) == 0;
  return true;
}

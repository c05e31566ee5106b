// check: what a database's files hold and what is wrong with them. Changes
// nothing; every byte from the files is shown escaped.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "dbfile/definition_file.h"
#include "text/shown.h"

namespace {

// Where a database's code page comes from, for check to say.
std::string code_page_source(const Database& db) {
  std::string file = db.file(DatabaseFile::CodePage);
  if (file_system().info(file).kind != FileInfo::Kind::Missing) return file;
  if (code_page_chosen_by_environment()) return "QUARTOLE_CODEPAGE, there being no " + file;
  return "the default, there being no " + file;
}

// The numbers of the records (the first 50) that hold bytes of a kind.
struct OddRecords {
  long count = 0;
  std::string numbers;
  void add(long n) {
    if (++count <= 50) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
  }
  // Says them, with what they hold: false when there were any.
  bool report(const std::string& file, const std::string& what) const {
    if (count == 0) return true;
    std::printf("%s: %s %s %s: %s%s\n", file.c_str(), counted(count, "record").c_str(),
                count == 1 ? "holds" : "hold", what.c_str(), numbers.c_str(),
                count > 50 ? ", ..." : "");
    return false;
  }
};

// The records read in blocks, each judged byte by byte: control bytes, and
// bytes from 128 up that the code page does not define. False (said) when
// the file could not be read.
bool judge_records(File& records, const Database& db, long count, OddRecords* control,
                   OddRecords* undefined) {
  const int length = db.record_length();
  const long per_block = std::max(1L, BLOCK / length);
  std::vector<char> block(static_cast<size_t>(per_block) * length);
  for (long n = 0; n < count;) {
    const long whole = std::min(per_block, count - n);
    if (records.read(block.data(), whole * length) != whole * length)
      return complain_with_reason("cannot read " + db.file(DatabaseFile::Records)) == 0;
    for (long r = 0; r < whole; r++) {
      bool has_control = false, has_undefined = false;
      for (int p = 0; p < length; p++) {
        const auto b = static_cast<unsigned char>(block[r * length + p]);
        has_control = has_control || b < 32 || b == 127;
        has_undefined = has_undefined || db.code_page().character(b) == CodePage::NO_CHARACTER;
      }
      if (has_control) control->add(n + r + 1);
      if (has_undefined) undefined->add(n + r + 1);
    }
    n += whole;
  }
  return true;
}

// The definition file as it is, bytes past its entries included.
std::string definition_bytes_of(const std::string& name) {
  std::unique_ptr<File> file = file_system().open(name, OpenMode::Read);
  std::string bytes(BLOCK, '\0');
  long n = file ? file->read(bytes.data(), BLOCK) : -1;
  bytes.resize(n < 0 ? 0 : n);
  return bytes;
}

// The fields, the code page and what is odd about the definition file:
// false when something is.
bool report_definitions(const Database& db) {
  const std::string definitions = db.file(DatabaseFile::Definitions);
  std::printf("%s: %s\n", definitions.c_str(), counted(db.field_count(), "field").c_str());
  for (const FieldDef& field : db.field_defs())
    std::printf("  %-15s %2d\n", escaped(field.name).c_str(), field.width);
  std::printf("code page %s, from %s\n", escaped(db.code_page().name()).c_str(),
              code_page_source(db).c_str());
  const std::vector<std::string> odd = definition_oddities(definition_bytes_of(definitions));
  for (const std::string& line : odd) std::printf("%s: %s\n", definitions.c_str(), line.c_str());
  return odd.empty();
}

}  // namespace

int check_database(const CsvOptions& options) {
  std::string name;
  if (!database_name(options.name, &name)) return 1;
  const std::string definitions = database_file(name, DatabaseFile::Definitions);
  const std::string records_name = database_file(name, DatabaseFile::Records);
  Database db;
  std::string why;
  switch (load_database(name, &db, &why)) {
    case DatabaseLoad::Ok:
      break;
    case DatabaseLoad::NotFound:
      return complain_with_reason("cannot open " + definitions);
    case DatabaseLoad::Malformed:
      return complain(definitions + " is malformed: " + why);
    case DatabaseLoad::BadCodePage:
    case DatabaseLoad::JournalRefused:
    case DatabaseLoad::Unfinished:
      return complain(why);
  }
  bool well = report_definitions(db);
  std::unique_ptr<File> records = open_records(db, OpenMode::Read);
  if (!records) return 1;
  const int length = db.record_length();
  long size = records->seek_end();
  if (size < 0 || records->seek(0) != 0) return complain_with_reason("cannot read " + records_name);
  if (length == 0) {
    std::printf("%s: %s, and no fields to make records of\n", records_name.c_str(),
                counted(size, "byte").c_str());
    return size == 0 && well ? 0 : 1;
  }
  std::printf("%s: %s of %d bytes\n", records_name.c_str(),
              counted(size / length, "record").c_str(), length);
  if (size % length != 0) {
    std::printf("%s: %s of an incomplete last record\n", records_name.c_str(),
                counted(size % length, "byte").c_str());
    well = false;
  }
  OddRecords control, undefined;
  if (!judge_records(*records, db, size / length, &control, &undefined)) return 1;
  well = control.report(records_name, "control bytes") && well;
  well = undefined.report(records_name,
                          "bytes that code page " + db.code_page().name() + " does not define") &&
         well;
  return well ? 0 : 1;
}

// check: what a database's files hold and what is wrong with them. Changes
// nothing; every byte from the files is shown escaped.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_progress.h"
#include "dbfile/definition_file.h"
#include "dbfile/journal.h"
#include "dbfile/kept_version.h"
#include "dbfile/side_files.h"
#include "text/shown.h"

namespace {

// Where a database's code page comes from, for check to say.
std::string code_page_source(const Database& db) {
  std::string file = db.file(DatabaseFile::CodePage);
  if (file_system().info(file).kind != FileInfo::Kind::Missing) return file;
  Result<std::optional<CodePage>> chosen = code_page_chosen_by_environment();
  if (chosen.is_ok() && *chosen) return "QUARTOLE_CODEPAGE, there being no " + file;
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
// bytes from 128 up that the code page does not define.
Status judge_records(File& records, const Database& db, long count, bool quiet, OddRecords* control,
                     OddRecords* undefined) {
  CsvProgress progress(quiet);
  const int length = db.record_length();
  const long per_block = std::max(1L, BLOCK / length);
  std::vector<char> block(static_cast<size_t>(per_block) * length);
  for (long n = 0; n < count;) {
    const long whole = std::min(per_block, count - n);
    Result<long> got = records.read(block.data(), whole * length);
    if (!got.is_ok() || *got != whole * length)
      return in_context(
          "cannot read " + db.file(DatabaseFile::Records),
          got.is_ok() ? Status::error(Status::Code::ReadFailed, "it ends early") : got.status());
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
    progress.tick([&] { return CsvProgress::of_records(n, count); });
  }
  return {};
}

// The definition file as it is, bytes past its entries included.
std::string definition_bytes_of(const std::string& name) {
  Result<std::unique_ptr<File>> file = file_system().open(name, OpenMode::Read);
  std::string bytes(BLOCK, '\0');
  Result<long> n = file.is_ok() ? (*file)->read(bytes.data(), BLOCK) : Result<long>(file.status());
  bytes.resize(n.is_ok() ? *n : 0);
  return bytes;
}

// What is wrong is printed with the report, and is the status to exit
// with: none has a message of its own.
Status found_wrong() { return data_failure(""); }

// The fields, the code page and what is odd about the definition file,
// printed; found_wrong when something is odd.
Status report_definitions(const Database& db) {
  const std::string definitions = db.file(DatabaseFile::Definitions);
  std::printf("%s: %s\n", definitions.c_str(), counted(db.field_count(), "field").c_str());
  for (const FieldDef& field : db.field_defs())
    std::printf("  %-15s %2d\n", escaped(field.name).c_str(), field.width);
  std::printf("code page %s, from %s\n", escaped(db.code_page().name()).c_str(),
              code_page_source(db).c_str());
  const std::vector<std::string> odd = definition_oddities(definition_bytes_of(definitions));
  for (const std::string& line : odd) std::printf("%s: %s\n", definitions.c_str(), line.c_str());
  return odd.empty() ? Status() : found_wrong();
}

// What the last change kept for undo, a line: whether undo can put it
// back, or why not. False where NAME.UND is not a version kept at all.
bool report_kept(const std::string& db_name, File& records) {
  const std::string kept_name = database_file(db_name, DatabaseFile::Kept);
  Result<std::optional<KeptVersion>> kept = read_kept(db_name);
  if (!kept.is_ok()) {
    std::printf("%s\n", escaped(kept.status().message()).c_str());
    return false;
  }
  if (!*kept) return true;
  if (std::string why = why_not_undone(db_name, **kept, records); !why.empty())
    std::printf("%s: kept, but undo cannot put it back: %s (quartole-csv forget %s removes it)\n",
                kept_name.c_str(), escaped(why).c_str(), db_name.c_str());
  else
    std::printf("%s: kept for undo: %s (quartole-csv undo %s puts them back)\n", kept_name.c_str(),
                kept_said(**kept).c_str(), db_name.c_str());
  return true;
}

// The files a writer left beside the database, a line each: at work on
// it now, or gone, the next writer removing it.
void report_left_beside(const std::string& db_name) {
  const std::string records = database_file(db_name, DatabaseFile::Records);
  for (const std::string& name : leftovers(db_name)) {
    const FileInfo there = file_system().entry(name);
    if (there.kind == FileInfo::Kind::Missing) continue;
    if (there.kind == FileInfo::Kind::Regular && there.same_file(file_system().entry(records))) {
      std::printf(
          "%s: a second name of %s, left by a rename a crash cut short; the next writer "
          "removes it\n",
          name.c_str(), records.c_str());
      continue;
    }
    Result<bool> held = held_by_another(name);
    if (held.is_ok() && *held)
      std::printf("%s: being written by another program at work on the database\n", name.c_str());
    else if (held.is_ok())
      std::printf("%s: left by a writer that is gone (%s); the next writer removes it\n",
                  name.c_str(), counted(file_system().entry(name).size, "byte").c_str());
    else
      std::printf("%s; a writer that needs the name refuses while it is there\n",
                  escaped(held.status().message()).c_str());
  }
}

Status check(const CsvOptions& options) {
  Result<std::string> name = database_name(options.name);
  if (!name.is_ok()) return name.status();
  const std::string definitions = database_file(*name, DatabaseFile::Definitions);
  const std::string records_name = database_file(*name, DatabaseFile::Records);
  // What a killed writer left is settled first, as every opener does, and
  // check says what that was.
  Result<Settled> settled = recover_database(*name);
  if (settled.is_ok())
    for (const std::string& line : settled->done) std::printf("%s\n", escaped(line).c_str());
  Result<Database> loaded = load_database(*name);
  if (!loaded.is_ok()) {
    const Status& why = loaded.status();
    if (why.file() == definitions && why.code() != Status::Code::Invalid)
      return in_context("cannot open " + definitions, why);
    if (why.file() == definitions)
      return data_failure(definitions + " is malformed: " + why.reason());
    return data_failure(why.message());
  }
  const Database& db = *loaded;
  // The rest is reported however the definitions are; well says whether
  // all of it is as it should be.
  bool well = report_definitions(db).is_ok();
  Result<std::unique_ptr<File>> records = open_records(db, OpenMode::Read, options);
  if (!records.is_ok()) return records.status();
  const int length = db.record_length();
  Result<long> size = (*records)->seek_end();
  Status read = size.is_ok() ? (*records)->seek(0) : size.status();
  if (!read.is_ok()) return in_context("cannot read " + records_name, read);
  well = report_kept(*name, **records) && well;
  report_left_beside(*name);
  if (length == 0) {
    std::printf("%s: %s, and no fields to make records of\n", records_name.c_str(),
                counted(*size, "byte").c_str());
    return *size == 0 && well ? Status() : found_wrong();
  }
  std::printf("%s: %s of %d bytes\n", records_name.c_str(),
              counted(*size / length, "record").c_str(), length);
  if (*size % length != 0) {
    std::printf("%s: %s of an incomplete last record\n", records_name.c_str(),
                counted(*size % length, "byte").c_str());
    well = false;
  }
  OddRecords control, undefined;
  if (Status judged =
          judge_records(**records, db, *size / length, options.quiet, &control, &undefined);
      !judged.is_ok())
    return judged;
  // Control bytes and line ends are data a value may hold, which export
  // gives back: counted, and nothing wrong.
  control.report(records_name, "control bytes");
  well = undefined.report(records_name,
                          "bytes that code page " + db.code_page().name() + " does not define") &&
         well;
  return well ? Status() : found_wrong();
}

}  // namespace

int check_database(const CsvOptions& options) { return exit_status(check(options)); }

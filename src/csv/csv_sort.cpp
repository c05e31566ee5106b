// sort: the records put in order in place through the sort engine, as the
// Sort screen puts them: the new order written beside the record file and
// put in its place, or, where that cannot be, moved in place under the
// journal that the next opener finishes should the command be killed. With
// one key, the bytes the Sort screen gives; with several, the same
// quicksort on the keys compared in turn.
#include "csv/csv_sort.h"

#include <cstdio>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_records.h"
#include "dbfile/record_file.h"
#include "sort/sort_engine.h"
#include "text/capitals.h"
#include "text/shown.h"

Status sort_key_typed_right(const std::string& typed, const char* what) {
  const size_t colon = typed.rfind(':');
  const std::string way = colon == std::string::npos ? "A" : capitals(typed.substr(colon + 1));
  if (colon == 0 || typed.empty() || (way != "A" && way != "D"))
    return Status::invalid(std::string(what) + ": '" + escaped(typed) +
                           "' is not FIELD or FIELD:d");
  return {};
}

Result<SortKeys> sort_keys_of(const Database& db, const std::vector<std::string>& typed,
                              const char* what) {
  SortKeys keys;
  for (size_t i = 0; i < typed.size(); i++) {
    if (Status right = sort_key_typed_right(typed[i], what); !right.is_ok()) return right;
    std::string name = typed[i];
    bool ascending = true;
    // FIELD:d descending, FIELD:a (or FIELD) ascending.
    if (const size_t colon = name.rfind(':'); colon != std::string::npos) {
      ascending = capitals(name.substr(colon + 1)) == "A";
      name.resize(colon);
    }
    const int k = field_typed(db, name);
    if (k < 0)
      return data_failure(std::string(what) + ": no field " + escaped(name) + " in " +
                          db.file(DatabaseFile::Definitions));
    // Folded as the Sort screen folds: 'a' sorts with 'A'.
    keys[static_cast<int>(i)] = {.offset = static_cast<uint16_t>(db.field_offset(k)),
                                 .length = static_cast<uint16_t>(db.field_defs()[k].width),
                                 .fold = true,
                                 .ascending = ascending};
  }
  return keys;
}

namespace {

Status sort_database(const CsvOptions& options) {
  Result<Database> db = open_named_database(options.name);
  if (!db.is_ok()) return db.status();
  Result<SortKeys> keys = sort_keys_of(*db, options.keys, "sort");
  if (!keys.is_ok()) return keys.status();
  Result<std::unique_ptr<File>> records = open_records(*db, OpenMode::ReadWrite, options);
  if (!records.is_ok()) return records.status();
  const std::string name = db->file(DatabaseFile::Records);
  const int length = db->record_length();
  const Result<long> count = count_records(**records, length);
  if (!count.is_ok()) return in_context("cannot read " + name, count.status());
  SortEngine engine({**records, length, *count, *keys, name, db->file(DatabaseFile::Sorted),
                     db->file(DatabaseFile::SortJournal), db->db_name()},
                    {.memory = options.sort_memory});
  if (!engine.has_slots()) return data_failure("not enough memory to sort two records");
  const Status sorted = engine.sort();
  if (sorted.code() == Status::Code::NoMemory)
    return data_failure("not enough memory to sort " + name + ": " + engine.memory_wanted());
  if (!sorted.is_ok()) return in_context("cannot sort " + name, sorted);
  Status synced = (*records)->sync();
  if (Status closed = (*records)->close(); synced.is_ok()) synced = closed;
  if (!synced.is_ok()) return in_context("cannot write " + name, synced);
  std::printf("%s: %s sorted\n", name.c_str(), counted(*count, "record").c_str());
  return {};
}

}  // namespace

int sort_records_of(const CsvOptions& options) { return exit_status(sort_database(options)); }

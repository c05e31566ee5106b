// create: a new database whose fields a CSV header names, holding its rows.
// The text is read once, as a stream: the rows go into NAME.IMP as records
// of fields 60 wide while the widths are learnt, and are then narrowed in
// place, so that memory stays flat however many rows there are.
#include <algorithm>
#include <vector>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_records.h"
#include "dbfile/definition_file.h"
#include "dbfile/journal.h"
#include "text/shown.h"

namespace {

// The fields a header makes and what the rows show of their widths.
class NewFields {
 public:
  NewFields(const CsvOptions& options, const CsvEncoding& encoding, const std::string& label)
      : options_(options), encoding_(encoding), label_(label) {}

  // One row of the text: the header, then the records (written out in wide
  // form while no row has failed).
  void row(const CsvRow& row, std::string* wide) {
    wide->clear();
    if (!header_seen_) {
      header_seen_ = true;
      header(row);
    } else if (header_ok_) {
      record(row, wide);
    }
  }

  // After the last row: the stored fields, or false (said) when the text
  // does not allow them.
  bool finish(std::vector<StoredField>* stored);
  int columns() const { return static_cast<int>(names_.size()); }
  bool failed() const { return errors_ > 0; }

 private:
  void error(long line, const std::string& why) {
    if (++errors_ <= MAX_ERRORS)
      complain(escaped(label_) + ":" + std::to_string(line) + ": " + why);
  }
  void header(const CsvRow& row);
  void record(const CsvRow& row, std::string* wide);

  const CsvOptions& options_;
  const CsvEncoding& encoding_;
  const std::string& label_;
  std::vector<std::string> headers_, names_;
  std::vector<size_t> limits_, longest_;
  bool header_seen_ = false, header_ok_ = false;
  long errors_ = 0;
};

void NewFields::header(const CsvRow& row) {
  if (row.count > MAX_FIELDS) {
    error(row.line, counted(static_cast<long>(row.count), "column") + ", at most 10");
    return;
  }
  if (std::string hint = separator_hint(row.values, options_); !hint.empty()) {
    error(row.line, hint);
    return;
  }
  for (const std::string& header : row.values) {
    const std::string name = field_name_of(header);
    if (name.empty()) error(row.line, "column " + shown_header(header) + ": not a field name");
    for (size_t c = 0; c < names_.size(); c++)
      if (names_[c] == name && !name.empty())
        error(row.line, "columns " + shown_header(headers_[c]) + " and " + shown_header(header) +
                            " both make the field " + name);
    headers_.push_back(header);
    names_.push_back(name);
    auto given = options_.widths.find(name);
    limits_.push_back(given == options_.widths.end() ? MAX_FIELD_WIDTH : given->second);
    longest_.push_back(0);
  }
  for (const auto& [name, width] : options_.widths)
    if (std::find(names_.begin(), names_.end(), name) == names_.end())
      error(row.line, "--width " + name + "=" + std::to_string(width) + ": no column makes " +
                          "a field " + name);
  header_ok_ = errors_ == 0;
}

void NewFields::record(const CsvRow& row, std::string* wide) {
  if (row.count != names_.size()) {
    error(row.line,
          counted(static_cast<long>(row.count), "value") + ", " + counted(columns(), "column"));
    return;
  }
  std::string bytes, why;
  for (size_t c = 0; c < names_.size(); c++) {
    const std::string where = "field " + names_[c] + ": ";
    if (!encoding_.to_record(row.values[c], &bytes, &why)) {
      error(row.line, where + why);
      continue;
    }
    if (bytes.size() > limits_[c]) {
      error(row.line, where + counted(static_cast<long>(bytes.size()), "character") +
                          (options_.widths.count(names_[c]) ? ", width is " : ", at most ") +
                          std::to_string(limits_[c]));
      continue;
    }
    longest_[c] = std::max(longest_[c], bytes.size());
    bytes.resize(MAX_FIELD_WIDTH, ' ');
    *wide += bytes;
  }
  if (errors_ > 0) wide->clear();
}

bool NewFields::finish(std::vector<StoredField>* stored) {
  if (errors_ > MAX_ERRORS)
    complain(std::to_string(errors_ - MAX_ERRORS) + " more errors in " + escaped(label_));
  if (!header_seen_) return complain(escaped(label_) + ": no header row to name the fields") == 0;
  if (errors_ > 0) return false;
  stored->clear();
  for (size_t c = 0; c < names_.size(); c++) {
    auto given = options_.widths.find(names_[c]);
    const size_t width =
        given != options_.widths.end()
            ? given->second
            : std::max<size_t>({longest_[c], static_cast<size_t>(options_.min_width), 1});
    stored->push_back(stored_field(names_[c], std::to_string(width)));
  }
  return true;
}

// The rows of the input, as records of fields 60 wide, into NAME.IMP, kept
// open and locked; then the fields. None (said, NAME.IMP removed) when the
// text does not allow a database.
std::unique_ptr<File> gather(const CsvOptions& options, const CsvEncoding& encoding,
                             const std::string& temp, std::vector<StoredField>* stored) {
  CsvInput input;
  if (!input.open(options)) return nullptr;
  std::unique_ptr<File> out = file_system().create_side_file(temp, SideFile::Removed);
  if (!out) {
    complain_with_reason("cannot create " + temp + " beside the database");
    return nullptr;
  }
  // Locked until the database is whole, so that no opener takes it for a
  // leftover.
  out->lock(true);
  NewFields fields(options, encoding, input.label());
  std::string pending, wide;
  bool written = true;
  CsvReader reader(
      [&](const CsvRow& row) {
        fields.row(row, &wide);
        if (fields.failed()) return;
        pending += wide;
        if (pending.size() < static_cast<size_t>(BLOCK)) return;
        written = written && out->write(pending.data(), static_cast<long>(pending.size())) ==
                                 static_cast<long>(pending.size());
        pending.clear();
      },
      options.separator);
  bool read = input.read(reader);
  bool made = read && fields.finish(stored);
  written = written && out->write(pending.data(), static_cast<long>(pending.size())) ==
                           static_cast<long>(pending.size());
  if (made && written) return out;
  if (made) complain_with_reason("cannot write " + temp);
  out.reset();
  remove_side_file(temp);
  return nullptr;
}

// The wide records of NAME.IMP narrowed in place to the fields' widths,
// front to back (no record is written past one not yet read), then synced:
// the records there are, or -1.
long narrow(File* file, const Database& db) {
  const long wide = static_cast<long>(MAX_FIELD_WIDTH) * db.field_count();
  const long per_block = std::max(1L, BLOCK / wide);
  std::vector<char> block(static_cast<size_t>(per_block * wide));
  std::string narrow;
  long read_at = 0, write_at = 0;
  for (;;) {
    if (file->seek(read_at) != read_at) return -1;
    const long got = file->read(block.data(), per_block * wide);
    if (got < 0) return -1;
    if (got == 0) break;
    narrow.clear();
    for (long r = 0; r < got / wide; r++)
      for (int k = 0; k < db.field_count(); k++)
        narrow.append(&block[r * wide + static_cast<long>(k) * MAX_FIELD_WIDTH],
                      db.field_defs()[k].width);
    const long size = static_cast<long>(narrow.size());
    if (file->seek(write_at) != write_at || file->write(narrow.data(), size) != size) return -1;
    read_at += got;
    write_at += size;
  }
  if (file->truncate(write_at) != 0 || file->sync() != 0) return -1;
  return write_at / db.record_length();
}

// The definitions written beside, then everything put in place: the
// records, the code page file, and the definitions last, since until they
// are there, there is no database. 0, or 1 (said, nothing left).
int put_database(const Database& db, const std::string& definitions_bytes, const CodePage* chosen,
                 long count) {
  const std::string definitions = db.file(DatabaseFile::Definitions);
  const std::string records = db.file(DatabaseFile::Records);
  const std::string records_temp = db.file(DatabaseFile::Imported);
  const std::string definitions_temp = definitions + ".part";
  // Kept open and locked until the database is whole, as NAME.IMP is.
  std::unique_ptr<File> out = file_system().create_side_file(definitions_temp, SideFile::Removed);
  const bool created = out != nullptr;
  if (created) out->lock(true);
  const long size = static_cast<long>(definitions_bytes.size());
  const bool written =
      created && out->write(definitions_bytes.data(), size) == size && out->sync() == 0;
  // Killed from here on, the next opener keeps the database if its
  // definitions are in place and removes the rest otherwise.
  const bool begun = written && begin_create(db, count) == 0;
  // -1: neither file in place; -2: both, a directory sync short.
  int placed = begun ? file_system().replace(records_temp, records) : -1;
  const bool records_moved = placed != -1;
  if (records_moved) {
    int defined = put_code_page_file(db.db_name(), chosen) == 0
                      ? file_system().replace(definitions_temp, definitions)
                      : -1;
    if (defined == -1) {
      file_system().remove(records);
      file_system().remove(db.file(DatabaseFile::CodePage));
    }
    placed = defined == -1 ? -1 : std::min(placed, defined);
  }
  if (begun && end_change(db, DatabaseFile::CreateJournal) != 0)
    return complain_with_reason("cannot remove " + db.file(DatabaseFile::CreateJournal));
  if (placed == -2)
    return complain(definitions + " and " + records +
                    " are written, but their directory could not be synced");
  if (placed == 0) return 0;
  complain_with_reason("cannot write " + definitions + " and " + records);
  if (created) remove_side_file(definitions_temp);
  if (!records_moved) remove_side_file(records_temp);
  return 1;
}

}  // namespace

int create_from_csv(const CsvOptions& options) {
  std::string name;
  if (!database_name(options.name, &name)) return 1;
  // What a create stopped before left goes first.
  if (const Recovery left = recover_database(name); left.refuses()) return complain(left.why);
  for (DatabaseFile own : {DatabaseFile::Definitions, DatabaseFile::Records}) {
    const std::string file = database_file(name, own);
    if (file_system().info(file).kind != FileInfo::Kind::Missing)
      return complain(file + " exists; create makes new databases only");
  }
  // The code page asked for, or QUARTOLE_CODEPAGE's, is written beside; with
  // neither, the database is CP437 and has no NAME.CPG.
  std::string why;
  std::optional<CodePage> chosen = options.codepage.empty()
                                       ? code_page_chosen_by_environment(&why)
                                       : CodePage::named(options.codepage, &why);
  if (!chosen && !why.empty()) return complain(why);
  std::optional<CsvEncoding> encoding =
      csv_encoding(options, chosen ? *chosen : CodePage::standard());
  if (!encoding) return 1;
  const std::string temp = database_file(name, DatabaseFile::Imported);
  std::vector<StoredField> stored;
  std::unique_ptr<File> records = gather(options, *encoding, temp, &stored);
  if (!records) return 1;
  const std::string bytes = encode_definition_file(stored);
  std::vector<FieldDef> fields;
  decode_definition_file(bytes, &fields);
  const Database db(name, fields, encoding->code_page());
  const long count = narrow(records.get(), db);
  if (count < 0) {
    complain_with_reason("cannot write " + temp);
    records.reset();
    remove_side_file(temp);
    return 1;
  }
  const int put = put_database(db, bytes, chosen ? &*chosen : nullptr, count);
  if (records->close() != 0 && put == 0)
    return complain_with_reason("cannot write " + db.file(DatabaseFile::Records));
  return put;
}

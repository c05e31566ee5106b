// create: a new database whose fields a CSV header names, holding its rows.
// The text is read once, as a stream: the rows go into NAME.NEW as records
// of fields 60 wide while the widths are learnt, and are then narrowed in
// place, so that memory stays flat however many rows there are.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <regex>
#include <vector>

#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_records.h"
#include "dbfile/definition_file.h"
#include "dbfile/journal.h"
#include "dbfile/side_files.h"
#include "text/capitals.h"
#include "text/shown.h"

namespace {

// The fields a header makes and what the rows show of their widths.
class NewFields {
 public:
  NewFields(const CsvOptions& options, const CsvEncoding& encoding, const std::string& label)
      : options_(options), encoding_(encoding), label_(label), errors_(label) {}

  // One row of the text: the header, then the records (written out in wide
  // form while no row has failed).
  void row(const CsvRow& row, std::string* wide) {
    wide->clear();
    if (!header_seen_) {
      header_seen_ = true;
      named(row);
      // Without a header the first row is a record too.
      if (options_.no_header && header_ok_) record(row, wide);
    } else if (header_ok_) {
      record(row, wide);
    }
  }

  // After the last row (reading: how the reading ended): the stored
  // fields, or what in the text does not allow them.
  Result<std::vector<StoredField>> finish(const Status& reading);
  int columns() const { return static_cast<int>(names_.size()); }
  bool failed() const { return errors_.count() > 0; }

 private:
  void error(long line, const std::string& why) { errors_.add(line, data_failure(why)); }
  void named(const CsvRow& first);
  void header(const CsvRow& row);
  void record(const CsvRow& row, std::string* wide);

  const CsvOptions& options_;
  const CsvEncoding& encoding_;
  const std::string& label_;
  std::vector<std::string> headers_, names_;
  std::vector<size_t> limits_, longest_;
  bool header_seen_ = false, header_ok_ = false;
  RowErrors errors_;
};

// The fields' names: the header's; --names's instead of the header's; or,
// with --no-header and no --names, F1, F2, ... for the first row's values.
void NewFields::named(const CsvRow& first) {
  if (options_.names.empty() && !options_.no_header) return header(first);
  std::vector<std::string> given;
  if (options_.names.empty()) {
    for (size_t c = 0; c < first.count; c++) given.push_back("F" + std::to_string(c + 1));
  } else {
    for (size_t at = 0;;) {
      const size_t end = std::min(options_.names.find(',', at), options_.names.size());
      given.push_back(options_.names.substr(at, end - at));
      if (end == options_.names.size()) break;
      at = end + 1;
    }
  }
  if (!options_.no_header) {
    if (Status fits = row_fits(first, given.size(), options_.ragged); !fits.is_ok())
      return error(first.line, "the header: " + fits.reason() + " for the --names given");
  }
  header({first.line, given, given.size()});
}

void NewFields::header(const CsvRow& row) {
  if (row.count > MAX_FIELDS) {
    error(row.line, counted(static_cast<long>(row.count), "column") + ", at most 10");
    return;
  }
  if (std::string hint = separator_hint(row.values, options_); !hint.empty()) {
    error(row.line, hint);
    return;
  }
  if (Status text = header_is_text(encoding_, row.values); !text.is_ok()) {
    errors_.add(row.line, text);
    return;
  }
  for (const std::string& header : row.values) {
    const std::string name = field_name_of(header, FIELD_NAME_LENGTH);
    if (name.empty())
      error(row.line, "column " + shown_header(header) +
                          ": not a field name (--names gives the fields names)");
    for (size_t c = 0; c < names_.size(); c++)
      if (names_[c] == name && !name.empty())
        error(row.line, "columns " + shown_header(headers_[c]) + " and " + shown_header(header) +
                            " both make the field " + name + " (--names gives the fields names)");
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
  header_ok_ = errors_.count() == 0;
}

void NewFields::record(const CsvRow& row, std::string* wide) {
  if (Status fits = row_fits(row, names_.size(), options_.ragged); !fits.is_ok()) {
    error(row.line, fits.reason());
    return;
  }
  static const std::string none;
  std::string bytes;
  for (size_t c = 0; c < names_.size(); c++) {
    // Made only for an error: most rows have none.
    auto where = [&] { return "field " + names_[c] + ": "; };
    const std::string& value = c < row.values.size() ? row.values[c] : none;
    if (Status text = encoding_.to_record(value, &bytes); !text.is_ok()) {
      error(row.line, where() + text.reason());
      continue;
    }
    if (bytes.size() > limits_[c]) {
      error(row.line, where() + counted(static_cast<long>(bytes.size()), "character") +
                          (options_.widths.count(names_[c]) ? ", width is " : ", at most ") +
                          std::to_string(limits_[c]));
      continue;
    }
    longest_[c] = std::max(longest_[c], bytes.size());
    bytes.resize(MAX_FIELD_WIDTH, ' ');
    *wide += bytes;
  }
  if (errors_.count() > 0) wide->clear();
}

Result<std::vector<StoredField>> NewFields::finish(const Status& reading) {
  if (!header_seen_ && reading.is_ok())
    return data_failure(escaped(label_) +
                        (options_.no_header ? ": no rows" : ": no header row to name the fields"));
  if (Status failed = errors_.status(reading); !failed.is_ok()) return failed;
  std::vector<StoredField> stored;
  for (size_t c = 0; c < names_.size(); c++) {
    auto given = options_.widths.find(names_[c]);
    const size_t width =
        given != options_.widths.end()
            ? given->second
            : std::max<size_t>({longest_[c], static_cast<size_t>(options_.min_width), 1});
    stored.push_back(stored_field(names_[c], std::to_string(width)));
  }
  return stored;
}

// No database of the name: create makes new ones only.
Status name_free(const std::string& db_name) {
  for (DatabaseFile own : {DatabaseFile::Definitions, DatabaseFile::Records}) {
    const std::string file = database_file(db_name, own);
    if (file_system().entry(file).kind != FileInfo::Kind::Missing)
      return data_failure(file + " exists; create makes new databases only");
  }
  return {};
}

// A file the creation writes beside, made new and held by it alone. Where
// the name is taken by a file whose creator is gone, that file goes first
// (record_lock.h, L6); one another create holds means the name is in use.
Result<std::unique_ptr<File>> create_beside(const std::string& name) {
  Result<std::unique_ptr<File>> made = create_own(name);
  if (made.status().code() == Status::Code::InUse)
    return data_failure(name +
                        " is in use by another program: another create of the database is at work");
  if (!made.is_ok())
    return in_context("cannot create " + name + " beside the database", made.status());
  return made;
}

// The rows of the input, as records of fields 60 wide, into NAME.NEW, kept
// open and locked (until the database is whole, so that no opener takes it
// for a leftover); then the fields. Where the text does not allow a
// database, nothing is left of it.
struct Gathered {
  std::unique_ptr<File> records;
  std::vector<StoredField> fields;
};
Result<Gathered> gather(const CsvOptions& options, const CsvEncoding& encoding,
                        const std::string& temp) {
  CsvInput input;
  if (Status opened = input.open(options); !opened.is_ok()) return opened;
  Result<std::unique_ptr<File>> out = create_beside(temp);
  if (!out.is_ok()) return out.status();
  NewFields fields(options, encoding, input.label());
  std::string pending, wide;
  Status written;
  CsvReader reader(
      [&](const CsvRow& row) {
        fields.row(row, &wide);
        if (fields.failed()) return;
        pending += wide;
        if (pending.size() < static_cast<size_t>(BLOCK)) return;
        if (written.is_ok())
          written = (*out)->write(pending.data(), static_cast<long>(pending.size()));
        pending.clear();
      },
      dialect_of(options));
  Result<std::vector<StoredField>> made = fields.finish(input.read(reader, options.quiet));
  if (made.is_ok() && written.is_ok())
    written = (*out)->write(pending.data(), static_cast<long>(pending.size()));
  if (made.is_ok() && written.is_ok()) return Gathered{std::move(*out), std::move(*made)};
  const Status failed = made.is_ok() ? in_context("cannot write " + temp, written) : made.status();
  return combined(failed, remove_side_file(std::move(*out)));
}

// The wide records of NAME.NEW narrowed in place to the fields' widths,
// front to back (no record is written past one not yet read), then synced:
// the records there are.
Result<long> narrow(File& file, const Database& db) {
  const long wide = static_cast<long>(MAX_FIELD_WIDTH) * db.field_count();
  const long per_block = std::max(1L, BLOCK / wide);
  std::vector<char> block(static_cast<size_t>(per_block * wide));
  std::string narrow;
  long read_from = 0, write_to = 0;
  for (;;) {
    Result<long> got = read_at(file, read_from, block.data(), per_block * wide);
    if (!got.is_ok()) return got.status();
    if (*got == 0) break;
    narrow.clear();
    for (long r = 0; r < *got / wide; r++)
      for (int k = 0; k < db.field_count(); k++)
        narrow.append(&block[r * wide + static_cast<long>(k) * MAX_FIELD_WIDTH],
                      db.field_defs()[k].width);
    const long size = static_cast<long>(narrow.size());
    if (Status written = write_at(file, write_to, narrow.data(), size); !written.is_ok())
      return written;
    read_from += *got;
    write_to += size;
  }
  Status cut = file.truncate(write_to);
  if (cut.is_ok()) cut = file.sync();
  if (!cut.is_ok()) return cut;
  return write_to / db.record_length();
}

// The record file a creation put in place and its code page file taken
// away again, while the creation holds them, and that on disk.
Status undo_placed(const Database& db) {
  for (DatabaseFile part : {DatabaseFile::Records, DatabaseFile::CodePage}) {
    const std::string file = db.file(part);
    if (file_system().entry(file).kind == FileInfo::Kind::Missing) continue;
    if (Status removed = file_system().remove(file); !removed.is_ok()) return removed;
  }
  return file_system().sync_directory(db.file(DatabaseFile::Records));
}

// The definitions written beside, then everything put in place: the
// records (NAME.NEW, held by new_records until it is closed here), the
// code page file, and the definitions last, since until they are there,
// there is no database. Where it fails, nothing is left; each file goes
// while this creation still holds it.
Status put_database(const Database& db, const std::string& definitions_bytes,
                    const CodePage* chosen, long count, std::unique_ptr<File> new_records) {
  const std::string definitions = db.file(DatabaseFile::Definitions);
  const std::string records = db.file(DatabaseFile::Records);
  const std::string records_temp = db.file(DatabaseFile::NewRecords);
  const std::string definitions_temp = definitions + ".part";
  // Kept open, and so locked, until the database is whole, as NAME.NEW is.
  Result<std::unique_ptr<File>> out = create_beside(definitions_temp);
  Status failed = out.status();
  if (out.is_ok())
    failed = (*out)->write(definitions_bytes.data(), static_cast<long>(definitions_bytes.size()));
  if (failed.is_ok()) failed = (*out)->sync();
  // Under the new files' locks, nothing of a database the name had before
  // is left to be taken for this one's: every journal and file beside goes
  // (none can fit it), and the name is checked free once more.
  if (failed.is_ok()) failed = discard_beside(db.db_name(), {records_temp, definitions_temp});
  if (failed.is_ok()) failed = name_free(db.db_name());
  // Killed from here on, the next opener keeps the database if its
  // definitions are in place and removes the rest otherwise.
  const bool begun = failed.is_ok() && (failed = begin_create(db, count)).is_ok();
  Status placed = begun ? file_system().replace(records_temp, records) : failed;
  const bool records_moved = begun && (placed.is_ok() || placed.code() == Status::Code::NotDurable);
  // Whether the journal may go: the database whole, or none of it in place.
  bool undone = true;
  if (records_moved) {
    Status code_page = put_code_page_file(db.db_name(), chosen);
    Status defined =
        code_page.is_ok() ? file_system().replace(definitions_temp, definitions) : code_page;
    if (!defined.is_ok() && defined.code() != Status::Code::NotDurable) {
      // What is said is the failure to put the definitions in place. The
      // record file it put there goes while this creation holds it; where it
      // cannot, the journal stays for the next opener to settle.
      undone = undo_placed(db).is_ok();
    }
    if (!defined.is_ok()) placed = defined;
  }
  if (begun && undone) {
    if (Status ended = end_change(db, DatabaseFile::CreateJournal); !ended.is_ok())
      return in_context("cannot remove " + db.file(DatabaseFile::CreateJournal), ended);
  }
  if (placed.code() == Status::Code::NotDurable)
    return data_failure(definitions + " and " + records +
                        " are written, but their directory could not be synced");
  if (placed.is_ok()) {
    if (Status closed = new_records->close(); !closed.is_ok())
      return in_context("cannot write " + records, closed);
    return placed;
  }
  Status said = in_context("cannot write " + definitions + " and " + records, placed);
  if (out.is_ok()) said = combined(said, remove_side_file(std::move(*out)));
  if (!records_moved) said = combined(said, remove_side_file(std::move(new_records)));
  return said;
}

Status create_database_from(const CsvOptions& options) {
  Result<std::string> name = database_name(options.name);
  if (!name.is_ok()) return name.status();
  // Said where the rule of names left letters out, so that the menu is
  // given the name the database has.
  if (*name != capitals(options.name))
    std::fprintf(stderr,
                 "quartole-csv: the database %s names is %s: a name keeps printable ASCII only, "
                 "as the menu does\n",
                 escaped(options.name).c_str(), name->c_str());
  // What a create stopped before left goes first.
  if (Result<Settled> left = recover_database(*name); !left.is_ok())
    return data_failure(left.status().message());
  if (Status free = name_free(*name); !free.is_ok()) return free;
  // The code page asked for, or QUARTOLE_CODEPAGE's, is written beside; with
  // neither, the database is CP437 and has no NAME.CPG.
  Result<std::optional<CodePage>> chosen = code_page_chosen_by_environment();
  if (!options.codepage.empty()) {
    Result<CodePage> named = CodePage::named(options.codepage);
    chosen = named.is_ok() ? Result<std::optional<CodePage>>(std::optional<CodePage>(*named))
                           : Result<std::optional<CodePage>>(named.status());
  }
  if (!chosen.is_ok()) return data_failure(chosen.status().message());
  const CodePage* page = *chosen ? &**chosen : nullptr;
  Result<CsvEncoding> encoding = csv_encoding(options, page ? *page : CodePage::standard());
  if (!encoding.is_ok()) return encoding.status();
  const std::string temp = database_file(*name, DatabaseFile::NewRecords);
  Result<Gathered> gathered = gather(options, *encoding, temp);
  // A letter of a value the code page lacks may well be in another: said
  // once, after the rows' errors, where none was asked for.
  const std::string failed = gathered.is_ok() ? std::string() : gathered.status().message();
  if (!gathered.is_ok() && options.codepage.empty() &&
      std::regex_search(failed, std::regex(": field [^:\n]*: '[^\n]*' is not in code page ")))
    return Status::error(gathered.status().code(),
                         gathered.status().message() + "\n" +
                             "--codepage chooses another code page for the new database (CP1252, "
                             "CP850, ISO-8859-2, ...)");
  if (!gathered.is_ok()) return gathered.status();
  const std::string bytes = encode_definition_file(gathered->fields);
  const Database db(*name, *decode_definition_file(bytes), encoding->code_page());
  Result<long> count = narrow(*gathered->records, db);
  if (!count.is_ok())
    return combined(in_context("cannot write " + temp, count.status()),
                    remove_side_file(std::move(gathered->records)));
  return put_database(db, bytes, page, *count, std::move(gathered->records));
}

}  // namespace

int create_from_csv(const CsvOptions& options) {
  return exit_status(create_database_from(options));
}

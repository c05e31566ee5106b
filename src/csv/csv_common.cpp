#include "csv/csv_common.h"

#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "base/coverage.h"
#include "csv/csv_progress.h"
#include "dbfile/open_files.h"
#include "text/capitals.h"
#include "text/names.h"
#include "text/shown.h"

int exit_status(const Status& status) {
  if (status.is_ok()) return 0;
  const std::string message = status.message();
  const bool utf8_locale = std::string(nl_langinfo(CODESET)) == "UTF-8";
  for (size_t at = 0; at < message.size();) {
    size_t end = message.find('\n', at);
    if (end == std::string::npos) end = message.size();
    // What every message quoting outside bytes escapes already; any byte
    // that slipped through still never acts on the terminal.
    std::string line = message.substr(at, end - at);
    controls_as_question_marks(line, utf8_locale);
    std::fprintf(stderr, "quartole-csv: %s\n", line.c_str());
    at = end + 1;
  }
  return 1;
}

Status in_context(const std::string& what, const Status& why) {
  // The file the failure is of, where what does not name it already.
  const bool named = why.file().empty() || what.find(why.file()) != std::string::npos;
  return Status::error(why.code(), what + ": " + (named ? why.reason() : why.message()));
}

// The code becomes Invalid whatever failure the message came from, so a caller that needs the
// original code must test it before this.
Status data_failure(const std::string& message) { return Status::invalid(message); }

Status combined(const Status& first, const Status& second) {
  if (first.is_ok()) return second;
  if (second.is_ok()) return first;
  return Status::error(first.code(), first.message() + "\n" + second.message());
}

void end_as_a_closed_pipe() {
  // The default action of SIGPIPE kills the process without running destructors or exit handlers,
  // so both cleanups have to come before the raise.
  remove_side_files();
  flush_coverage();
  signal(SIGPIPE, SIG_DFL);
  raise(SIGPIPE);
  _exit(128 + SIGPIPE);  // where the signal could not end it
}

Status name_can_be_database(const std::string& typed) {
  const std::string name = database_name_of(typed);
  // A control character is refused rather than left out: given on a command
  // line it is a slip, never a letter.
  if (name.empty() || name.size() > DB_NAME_LENGTH || !legal_database_name(name) ||
      !legal_database_name(typed))
    return Status::invalid("'" + escaped(typed) +
                           "' is not a database name (1 to 10 printable ASCII characters, no "
                           "'/'; a letter beyond ASCII is left out, as the menu takes none)");
  return {};
}

static bool is_database(const std::string& name) {
  return file_system().entry(database_file(name, DatabaseFile::Definitions)).kind !=
         FileInfo::Kind::Missing;
}

Result<std::string> database_name(const std::string& typed) {
  if (Status allowed = name_can_be_database(typed); !allowed.is_ok())
    return data_failure(allowed.message());
  std::string name = database_name_of(typed);
  // A database made before names kept to printable ASCII has the bytes it
  // was given, an ß say: found by them where the rule's name finds none.
  if (const std::string as_given = capitals(typed);
      as_given != name && !is_database(name) && is_database(as_given))
    name = as_given;
  for (DatabaseFile which : {DatabaseFile::Records, DatabaseFile::Definitions}) {
    const std::string ending = database_file("", which);
    if (name.size() <= ending.size() ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
      continue;
    if (is_database(name)) break;
    const std::string base = name.substr(0, name.size() - ending.size());
    if (!is_database(base))
      return data_failure("'" + escaped(typed) + "' names a file: name the database, as " +
                          escaped(base));
    name = base;
    break;
  }
  return name;
}

Result<Database> open_database_as_it_is(const std::string& typed) {
  Result<std::string> name = database_name(typed);
  if (!name.is_ok()) return name.status();
  const std::string definitions = database_file(*name, DatabaseFile::Definitions);
  Result<Database> db = load_database(*name);
  if (!db.is_ok()) {
    const Status& why = db.status();
    if (why.file() == definitions && why.code() != Status::Code::Invalid)
      return in_context("cannot open " + definitions, why);
    return data_failure(why.message());
  }
  return db;
}

Result<Database> open_named_database(const std::string& typed) {
  Result<Database> db = open_database_as_it_is(typed);
  if (db.is_ok() && db->field_count() == 0)
    return data_failure(db->file(DatabaseFile::Definitions) + ": the database has no fields");
  return db;
}

LockWait lock_wait(const CsvOptions& options) {
  return {.seconds = options.wait_seconds, .waiting = [](const std::string& name) {
            std::fprintf(stderr, "quartole-csv: waiting for %s, in use by another program\n",
                         name.c_str());
          }};
}

Status in_use(const std::string& name, const CsvOptions& options) {
  return Status::error(
      Status::Code::InUse,
      name + " is in use by another program; " +
          (options.wait_seconds > 0 ? "gave up after " + counted(options.wait_seconds, "second")
                                    : "try again when it is done"));
}

Result<std::unique_ptr<File>> open_records(const Database& db, OpenMode mode,
                                           const CsvOptions& options) {
  const std::string name = db.file(DatabaseFile::Records);
  Result<std::unique_ptr<File>> file = mode == OpenMode::Read
                                           ? open_to_read(db, lock_wait(options))
                                           : open_to_write(db, lock_wait(options));
  if (file.is_ok()) return file;
  const Status& why = file.status();
  // Tested before the file name is compared, so a lock conflict is reported under the record
  // file's name whichever file the status carries.
  if (why.code() == Status::Code::InUse) return in_use(name, options);
  // A journal beside that cannot be settled, or a database made anew.
  if (!why.file().empty() && why.file() != name) return data_failure(why.message());
  return in_context("cannot open " + name, why);
}

Result<CsvEncoding> csv_encoding(const CsvOptions& options, const CodePage& code_page) {
  // Text in UTF-16 or UTF-32 reaches the rows as UTF-8 (CsvInput).
  Result<CsvEncoding> encoding =
      CsvEncoding::named(is_wide_unicode(options.encoding) ? "UTF-8" : options.encoding, code_page);
  if (!encoding.is_ok()) return in_context("--encoding", encoding.status());
  return encoding;
}

std::string separator_hint(const std::vector<std::string>& header, const CsvOptions& options) {
  if (options.separator_given || header.size() != 1) return "";
  // The semicolon is tried first, so a header holding both a semicolon and a tab gets the -d hint.
  if (header[0].find(';') != std::string::npos)
    return "the header has no ',' but has ';': try -d ';'";
  if (header[0].find('\t') != std::string::npos)
    return "the header has no ',' but has tabs: try -t";
  return "";
}

Status CsvInput::open(const CsvOptions& options) {
  // Only remembered here: the set cannot be settled until read has the first bytes.
  encoding_ = options.encoding;
  const bool standard = options.input.empty() || options.input == "-";
  label_ = standard ? "stdin" : options.input;
  Result<std::unique_ptr<File>> file = standard
                                           ? file_system().standard_input()
                                           : file_system().open(options.input, OpenMode::Stream);
  if (!file.is_ok()) return in_context("cannot open " + escaped(label_), file.status());
  file_ = std::move(*file);
  if (!standard) size_ = file_system().info(options.input).size;
  return {};
}

// The set a text's first bytes say it is in: a byte-order mark of UTF-32
// or UTF-16 (UTF-32LE's begins as UTF-16LE's does, so it is looked for
// first); none for any other.
static std::string marked_set(std::string_view first) {
  // The length is given because a plain literal would end at its first NUL and match the UTF-16LE
  // mark. A text shorter than four bytes gives a shorter piece, which cannot match.
  if (first.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) return "UTF-32LE";
  if (first.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) return "UTF-32BE";
  if (first.substr(0, 2) == "\xFF\xFE") return "UTF-16LE";
  if (first.substr(0, 2) == "\xFE\xFF") return "UTF-16BE";
  return "";
}

// Whether the text's first bytes are ASCII in UTF-16 (a NUL every other
// byte) or UTF-32 (three in every four), either order: each unit but a
// few holds one byte that is not NUL, always at the same place in it; the
// rest are NUL characters.
static bool looks_wide(std::string_view first, size_t unit) {
  const size_t n = std::min<size_t>(first.size(), 64) / unit * unit;
  if (n < 2 * unit) return false;
  for (size_t at : {size_t(0), unit - 1}) {
    bool every = true;
    size_t letters = 0;
    for (size_t u = 0; u < n && every; u += unit)
      for (size_t k = 0; k < unit && every; k++) {
        const bool nul = first[u + k] == '\0';
        if (k == at) letters += !nul;
        every = k == at || nul;
      }
    if (every && letters * 2 >= n / unit) return true;
  }
  return false;
}

// Settles, at the text's first block, the set it is read in: UTF-16 or
// UTF-32 as its mark or -e says (with no mark, -e UTF-16 is big-endian, as
// iconv takes it), converted to UTF-8; or the text as it is.
Status CsvInput::choose_set(std::string_view first) {
  std::string wide = marked_set(first);
  const std::string asked = capitals(encoding_);
  const bool default_set = asked == "UTF-8" || asked == "UTF8";
  if (!wide.empty() && !default_set && !is_wide_unicode(encoding_)) wide.clear();
  if (wide.empty() && is_wide_unicode(encoding_)) {
    wide = asked == "UTF-16" || asked == "UTF16"   ? "UTF-16BE"
           : asked == "UTF-32" || asked == "UTF32" ? "UTF-32BE"
                                                   : encoding_;
  }
  if (wide.empty()) {
    if (looks_wide(first, 4))
      return data_failure(escaped(label_) +
                          ": looks like UTF-32 (three NUL bytes in every four): -e UTF-32LE or -e "
                          "UTF-32BE reads it");
    if (looks_wide(first, 2))
      return data_failure(escaped(label_) +
                          ": looks like UTF-16 (a NUL byte every other byte): -e UTF-16LE or -e "
                          "UTF-16BE reads it");
    return {};
  }
  Result<Charset> set = Charset::named(wide);
  if (!set.is_ok()) return in_context("--encoding", set.status());
  wide_ = std::move(*set);
  return {};
}

// A block of text in a wide set, as UTF-8: a character cut by the block's
// end is kept for the next.
Result<std::string> CsvInput::as_utf8(std::string_view block) {
  // The bytes 41 00 42 in UTF-16LE decode one character and leave 42 to be joined with the next
  // block. converted_ is the offset in the whole text of carry_'s first byte, which makes the
  // reported position right across blocks.
  carry_.append(block);
  std::u32string characters;
  size_t at = 0;
  if (wide_->decode(carry_, &characters, &at) == Charset::Decoded::Invalid)
    return data_failure(escaped(label_) + ": not " + wide_->name() + " text (at byte " +
                        std::to_string(converted_ + at) + ")");
  carry_.erase(0, at);
  converted_ += static_cast<long>(at);
  return utf8_of(characters);
}

Status CsvInput::read(CsvReader& reader, bool quiet) {
  std::vector<char> buffer(BLOCK);
  CsvProgress progress(quiet);
  long bytes = 0;
  for (;;) {
    Result<long> n = file_->read(buffer.data(), BLOCK);
    if (!n.is_ok()) return in_context("cannot read " + escaped(label_), n.status());
    if (*n == 0) break;
    // True for the first block only, since bytes grows with each block that is not empty.
    if (bytes == 0)
      if (Status chosen = choose_set({buffer.data(), static_cast<size_t>(*n)}); !chosen.is_ok())
        return chosen;
    bytes += *n;
    std::string_view text(buffer.data(), static_cast<size_t>(*n));
    Result<std::string> converted = wide_ ? as_utf8(text) : Result<std::string>(std::string());
    if (!converted.is_ok()) return converted.status();
    // The view now points into converted, which must live until feed returns. Without a wide set
    // the text goes to the reader straight from the buffer.
    if (wide_) text = *converted;
    if (Status fed = reader.feed(text.data(), text.size()); !fed.is_ok())
      return data_failure(escaped(label_) + ":" + fed.reason());
    // bytes counts what was read before conversion, so it compares with the file's size.
    progress.tick([&] { return CsvProgress::of_text(reader.line() - 1, bytes, size_); });
  }
  // Bytes still carried at the end can never be completed. Empty input never chose a set, so it
  // goes straight on to finish.
  if (wide_ && !carry_.empty())
    return data_failure(escaped(label_) + ": ends inside a " + wide_->name() + " character");
  if (Status ended = reader.finish(); !ended.is_ok())
    return data_failure(escaped(label_) + ":" + ended.reason());
  return {};
}

void RowErrors::add(long line, const Status& findings) {
  const std::string& reason = findings.reason();
  // The test is <= so that a failure with an empty reason still counts as one error; create relies
  // on the count to know that a row failed.
  for (size_t at = 0; !findings.is_ok() && at <= reason.size();) {
    size_t end = reason.find('\n', at);
    if (end == std::string::npos) end = reason.size();
    if (++count_ <= MAX_ERRORS)
      kept_ += (kept_.empty() ? "" : "\n") + escaped(label_) + ":" + std::to_string(line) + ": " +
               reason.substr(at, end - at);
    at = end + 1;
  }
}

Status RowErrors::status(const Status& reading) const {
  // Without row errors the reading's status keeps its own code; with any, the result is Invalid.
  if (count_ == 0) return reading;
  std::string said = kept_;
  if (!reading.is_ok()) said += "\n" + reading.message();
  // With 23 errors, 20 are listed and this line counts the other 3.
  if (count_ > MAX_ERRORS)
    said += "\n" + counted(count_ - MAX_ERRORS, "more error") + " in " + escaped(label_);
  return data_failure(said);
}

CsvDialect dialect_of(const CsvOptions& options) {
  return {.separator = options.separator, .lazy_quotes = options.lazy_quotes};
}

Status row_fits(const CsvRow& row, size_t columns, bool ragged) {
  if (row.count == columns) return {};
  const std::string said = counted(static_cast<long>(row.count), "value") + ", " +
                           counted(static_cast<long>(columns), "column");
  if (!ragged)
    return data_failure(said + (row.count < columns
                                    ? " (--ragged takes a short row)"
                                    : " (--ragged takes one whose extra values are empty)"));
  if (row.count < columns) return {};
  // Nothing is dropped unsaid: only empty values past the columns go.
  bool extra_empty = row.beyond_empty;
  for (size_t c = columns; c < row.values.size() && extra_empty; c++)
    extra_empty = row.values[c].empty();
  return extra_empty ? Status() : data_failure(said + ", and a value past the columns");
}

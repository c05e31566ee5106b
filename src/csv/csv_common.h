// What the commands of quartole-csv share: saying how a command went,
// opening a database and its record file, the CSV text's encoding, side
// files, and reading the CSV input once, as a stream. Every step returns a
// Status; only a command's edge (exit_status) says it and makes it a status
// to exit with.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "csv/csv_commands.h"
#include "csv/csv_encoding.h"
#include "csv/csv_text.h"
#include "dbfile/database.h"
#include "dbfile/file_io.h"
#include "dbfile/record_lock.h"

// A block of text read or written at a time.
constexpr long BLOCK = 64L * 1024;
// Errors listed before the rest are only counted.
constexpr long MAX_ERRORS = 20;

// Says the status on standard error, "quartole-csv: " before each line of
// its message (none for a failure whose report is already out): the status
// to exit with, 0 when it is ok, 1 otherwise.
int exit_status(const Status& status);
// A failure as the command says it: "what: the reason", of the same kind,
// the failure's file named before the reason where what does not name it.
Status in_context(const std::string& what, const Status& why);
// A failure of the data, said as it is.
Status data_failure(const std::string& message);

// Ends the command as a program in a pipeline ends when its reader is gone:
// quietly, by SIGPIPE (status 141), the file being written beside removed.
[[noreturn]] void end_as_a_closed_pipe();

// Whether a typed name gives a database's name by the rule of names
// (text/names.h): Invalid saying what a name is where it does not.
Status name_can_be_database(const std::string& typed);
// The database's name as the program takes a typed one: by the rule of
// names, as the menu takes it (Straße is STRAE), or as given where only a
// database made so before has it; one of its files named instead (T.DBS,
// T.FLD) is taken as the database, where no database has that name itself.
Result<std::string> database_name(const std::string& typed);
// The database of the typed name, with fields.
Result<Database> open_named_database(const std::string& typed);
// The same, fields or none (a Create stopped before its first leaves none).
Result<Database> open_database_as_it_is(const std::string& typed);
// The record file under its lock, a reader's for OpenMode::Read, else a
// writer's, another program's lock waited for as --wait says (record_lock.h).
Result<std::unique_ptr<File>> open_records(const Database& db, OpenMode mode,
                                           const CsvOptions& options);
// How the command waits for a lock another program holds: --wait seconds,
// said once after a second.
LockWait lock_wait(const CsvOptions& options);
// A lock still held at the end of the wait, as the command says it.
Status in_use(const std::string& name, const CsvOptions& options);
// How the options say the text is read.
CsvDialect dialect_of(const CsvOptions& options);
// Whether a row of count values fits the columns: as many; or, with
// --ragged, fewer (the rest empty) or more whose extra values are all
// empty. Invalid, saying so, otherwise.
Status row_fits(const CsvRow& row, size_t columns, bool ragged);
// The encoding of the CSV text against the code page.
Result<CsvEncoding> csv_encoding(const CsvOptions& options, const CodePage& code_page);
// Two steps, both said where both failed (of the first one's kind), else
// the one that failed.
Status combined(const Status& first, const Status& second);

// A header of one column holding a semicolon or a tab, where no separator
// was asked for: most likely a text separated by that, which this says.
// Empty otherwise.
std::string separator_hint(const std::vector<std::string>& header, const CsvOptions& options);

// The errors found in the rows of one CSV text: the first MAX_ERRORS kept as
// "label:line: why", the rest counted.
class RowErrors {
 public:
  explicit RowErrors(std::string label) : label_(std::move(label)) {}
  // The findings of a row, a line each.
  void add(long line, const Status& findings);
  long count() const { return count_; }
  // Ok where there were none and the text was read whole; else every
  // error kept, the failure that ended the reading, and how many more
  // there were.
  Status status(const Status& reading = {}) const;

 private:
  std::string label_;
  std::string kept_;
  long count_ = 0;
};

// The CSV input of import and create: the file named (anything that reads
// as a stream: a plain file, a pipe, a FIFO, /dev/stdin) or standard input.
class CsvInput {
 public:
  Status open(const CsvOptions& options);
  const std::string& label() const { return label_; }
  // Feeds all of it to the reader, saying how far it is where that takes
  // long; a failure says "LABEL:LINE: why" where it is not CSV.
  Status read(CsvReader& reader, bool quiet);

 private:
  Status choose_set(std::string_view first);
  Result<std::string> as_utf8(std::string_view block);

  std::unique_ptr<File> file_;
  std::string label_, encoding_;
  long size_ = 0;  // of a plain file, for the progress; 0 when not known
  // Text in UTF-16 or UTF-32, read as UTF-8: its set, the bytes of a
  // character a block's end cut, the bytes converted so far.
  std::optional<Charset> wide_;
  std::string carry_;
  long converted_ = 0;
};

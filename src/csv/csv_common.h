// What the commands of quartole-csv share: saying what went wrong, opening a
// database and its record file, the CSV text's encoding, side files, and
// reading the CSV input once, as a stream.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "csv/csv_commands.h"
#include "csv/csv_encoding.h"
#include "csv/csv_text.h"
#include "dbfile/database.h"
#include "dbfile/file_io.h"

// A block of text read or written at a time.
constexpr long BLOCK = 64L * 1024;
// Errors listed before the rest are only counted.
constexpr long MAX_ERRORS = 20;

// Says the message on standard error: 1, the status to exit with.
int complain(const std::string& message);
// The same, with the system's reason for the last failure of the file layer.
int complain_with_reason(const std::string& message);

// The database's name as the program takes a typed one: false (said) when
// it is not one it would take.
bool database_name(const std::string& typed, std::string* name);
// The database of the typed name, with fields: false (said) when it cannot
// be had.
bool open_named_database(const std::string& typed, Database* db);
// The record file under its lock; nullptr (said) when it cannot be had.
std::unique_ptr<File> open_records(const Database& db, OpenMode mode);
// The encoding of the CSV text against the code page: none (said).
std::optional<CsvEncoding> csv_encoding(const CsvOptions& options, const CodePage& code_page);
// Removes a side file that is there: true, or false (said) when it stays.
bool remove_side_file(const std::string& name);

// A header of one column holding a semicolon or a tab, where no separator
// was asked for: most likely a text separated by that, which this says.
// Empty otherwise.
std::string separator_hint(const std::vector<std::string>& header, const CsvOptions& options);

// The CSV input of import and create: the file named (anything that reads
// as a stream: a plain file, a pipe, a FIFO, /dev/stdin) or standard input.
class CsvInput {
 public:
  // False (said, with the system's reason) when it cannot be opened.
  bool open(const CsvOptions& options);
  const std::string& label() const { return label_; }
  // Feeds all of it to the reader: false (said, as "LABEL:LINE: why") when
  // it cannot be read or is not CSV.
  bool read(CsvReader& reader);

 private:
  std::unique_ptr<File> file_;
  std::string label_;
};

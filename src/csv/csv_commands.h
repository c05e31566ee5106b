// The commands of quartole-csv, each on a database of the working directory
// through the program's own file layer, locks and journals. Each returns the
// exit status: 0 done, 1 when the data or the files did not allow it (said
// on standard error, and no database changed).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/status.h"
#include "sort/sort_memory.h"

struct CsvOptions {
  std::string name;                   // the database, as typed
  std::string input;                  // the CSV file; empty or "-": standard input
  std::string output;                 // export's file; empty or "-": standard output
  bool lf = false;                    // line ends LF instead of CRLF
  bool no_header = false;             // no header row: columns in field order (import),
                                      // fields F1.. or --names (create), none (export)
  std::string names;                  // create: the fields' names, separated by commas
  bool lazy_quotes = false;           // a stray quote is data
  bool ragged = false;                // short rows completed, empty extra values dropped
  bool ignore_extra = false;          // skip columns that name no field
  bool replace = false;               // import replaces all records
  int wait_seconds = 60;              // how long another program's lock is waited for
  bool wait_given = false;            // --wait was given
  std::vector<std::string> where;     // export, delete: the records meeting all of these
  std::string fields;                 // export: the columns, names separated by commas
  bool dry_run = false;               // import, delete, undo: only say what would be done
  bool quiet = false;                 // no progress line, even on a terminal
  std::string encoding = "UTF-8";     // the CSV text's character set
  std::string codepage;               // create: the new database's code page
  char separator = ',';               // between values
  bool separator_given = false;       // -d or -t was given
  std::map<std::string, int> widths;  // create: widths asked for, by field name
  int min_width = 1;                  // create: the narrowest a field is made
  std::vector<std::string> keys;      // sort, export --sort: the fields, each FIELD or FIELD:d
  SortMemory sort_memory = {};        // sort, export --sort: the machine's, unless a test's
};

int export_csv(const CsvOptions& options);
int import_csv(const CsvOptions& options);
int create_from_csv(const CsvOptions& options);
int check_database(const CsvOptions& options);
int delete_records(const CsvOptions& options);
int sort_records_of(const CsvOptions& options);
int undo_change(const CsvOptions& options);
int forget_change(const CsvOptions& options);
int edit_csv(const CsvOptions& options);

// What edit runs on the file of rows in place of the person's editor
// (tests): how it went.
using Editor = std::function<Status(const std::string& file)>;
int edit_csv_with(const CsvOptions& options, const Editor& editor);

// quartole-csv's command line: one table of its commands and one of its
// options, which drive getopt_long, the check that each option belongs to
// the command given, the usage errors and --help.
#pragma once

#include <string>

#include "base/status.h"
#include "csv/csv_commands.h"

// A command as the table knows it.
struct CsvCommand {
  const char* name;
  int (*run)(const CsvOptions& options);
  bool takes_file;  // a CSV file may follow the name
  bool needs_file;  // and must
  bool takes_keys;  // sort keys follow the name, one at least
  const char* arguments;
  const char* help;
};

// What the command line asks for: a command to run on the options, or an
// exit status at once (--help, --version, a usage error, said already).
struct CommandLine {
  const CsvCommand* command = nullptr;
  CsvOptions options;
  int exit_status = 0;
};

CommandLine parse_command_line(int argc, char** argv);

// --help's text, made from the tables.
std::string usage_text();

// quartole-csv: Quartole databases to CSV and back, beside the program.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "base/coverage.h"
#include "csv/csv_commands.h"
#include "csv/csv_common.h"
#include "csv/csv_records.h"
#include "csv/csv_select.h"
#include "dbfile/database.h"
#include "dbfile/file_io.h"
#include "dbfile/open_files.h"
#include "text/capitals.h"
#include "text/charset.h"
#include "text/code_page.h"
#include "text/shown.h"

static const char* const USAGE =
    "Usage: quartole-csv COMMAND NAME [FILE] [OPTION]...\n"
    "Takes the records of the Quartole database NAME (NAME.FLD and NAME.DBS in the\n"
    "working directory) out as CSV, or CSV rows in.\n"
    "\n"
    "Commands:\n"
    "  export NAME        the records as CSV, a header row of the field names first\n"
    "  import NAME [FILE] appends the rows of FILE (or standard input, or -)\n"
    "  create NAME FILE   a new database whose fields the header of FILE (or -)\n"
    "                     names, each as wide as its longest value, holding its rows\n"
    "  check NAME         says what the two files hold and what is wrong with them\n"
    "  delete NAME        removes the records that meet every --where\n"
    "\n"
    "Options:\n"
    "  -o, --output=FILE  export into FILE (- for standard output, the default)\n"
    "      --lf           export with LF line ends instead of CRLF\n"
    "      --where='FIELD OP CRITERIA'\n"
    "                     export, delete: only the records whose FIELD compares\n"
    "                     with CRITERIA as OP says: LT MT EQ NE LE ME, as Print's\n"
    "                     selection compares; repeatable, each one must hold\n"
    "      --fields=NAME,...\n"
    "                     export: only these fields, in this order\n"
    "  -n, --dry-run      delete: only say how many records would be deleted\n"
    "  -q, --quiet        no progress line on the terminal for a long command\n"
    "  -d, --delimiter=CHAR\n"
    "                     values separated by CHAR instead of a comma\n"
    "  -t, --tabs         values separated by tabs\n"
    "  -e, --encoding=CHARSET\n"
    "                     the CSV text's character set (UTF-8 unless given)\n"
    "      --no-header    import: the columns are the fields in their order\n"
    "      --ignore-extra import: skip columns that name no field\n"
    "      --replace      import: the rows replace all records\n"
    "      --wait=SECONDS wait so long for another program at work on the records\n"
    "                     (60 unless given; 0 not to wait), as `export N | ... |\n"
    "                     import N -` and commands in loops beside a writer need\n"
    "      --codepage=CHARSET\n"
    "                     create: the new database's code page, written into\n"
    "                     NAME.CPG (else QUARTOLE_CODEPAGE's, else CP437)\n"
    "      --width=NAME=N create: field NAME is N wide (1 to 60); repeatable\n"
    "      --min-width=N  create: no field narrower than N (1 to 60)\n"
    "  -h, --help         this text\n"
    "  -V, --version      the version\n"
    "\n"
    "Nothing is written unless every row is right. Exit status: 0 done, 1 the data\n"
    "or the files did not allow it, 2 the command line is wrong.\n";

static int usage_error(const std::string& message) {
  std::fprintf(stderr, "quartole-csv: %s\nTry 'quartole-csv --help'.\n", message.c_str());
  return 2;
}

// A termination signal: the side file being written goes, and the
// database is as it was or, where a journal is left, as the next opener
// makes it.
static void on_termination(int sig) {
  remove_side_files();
  flush_coverage();
  _exit(128 + sig);
}

// Where even an exception cannot be had (memory too short to hold one),
// the run time ends the process here: as a signal would, with one line and
// nothing left beside the database.
[[noreturn]] static void on_terminate() {
  remove_side_files();
  static const char said[] =
      "quartole-csv: stopped: the run time gave up, most likely for want of memory\n";
  (void)!write(STDERR_FILENO, said, sizeof said - 1);
  flush_coverage();
  _exit(1);
}

static void install_signal_handlers() {
  std::set_terminate(on_terminate);
  struct sigaction action {};
  action.sa_handler = on_termination;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a reader gone is a failed write
}

static std::optional<int> width_of(const std::string& text);

// --width and --min-width into the options: Invalid, saying what is wrong.
static Status take_width(int c, const std::string& text, CsvOptions* options) {
  if (c == 'W') {
    const size_t equals = text.rfind('=');
    std::optional<int> width =
        equals == std::string::npos ? std::nullopt : width_of(text.substr(equals + 1));
    if (!width || equals == 0)
      return Status::invalid("--width: '" + escaped(text) + "' is not NAME=N, N 1 to 60");
    options->widths[field_name_of(text.substr(0, equals))] = *width;
    return {};
  }
  std::optional<int> width = width_of(text);
  if (!width) return Status::invalid("--min-width: '" + escaped(text) + "' is not 1 to 60");
  options->min_width = *width;
  return {};
}

// A width of 1 to 60 from the text: none when it is not one.
static std::optional<int> width_of(const std::string& text) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int n = std::stoi(text);
  if (n < 1 || n > MAX_FIELD_WIDTH) return std::nullopt;
  return n;
}

enum { LF = 256, NO_HEADER, IGNORE_EXTRA, REPLACE, CODEPAGE, WAIT, WHERE, FIELDS };

// An option whose value must be checked into the options: Invalid, saying
// what is wrong.
static Status take_checked_option(int c, const std::string& text, CsvOptions* options) {
  switch (c) {
    case WHERE:
      if (Result<WhereParts> parts = where_parts(text); !parts.is_ok()) return parts.status();
      options->where.push_back(text);
      return {};
    case FIELDS:
      if (text.empty() || text.front() == ',' || text.back() == ',' ||
          text.find(",,") != std::string::npos)
        return Status::invalid("--fields: '" + escaped(text) +
                               "' is not a list of field names separated by commas");
      options->fields = text;
      return {};
    case WAIT:
      if (text.empty() || text.size() > 6 ||
          text.find_first_not_of("0123456789") != std::string::npos)
        return Status::invalid("--wait: '" + escaped(text) + "' is not a number of seconds");
      options->wait_seconds = std::stoi(text);
      options->wait_given = true;
      return {};
    case 'd':
      if (text.size() != 1 || text == "\"" || text == "\r" || text == "\n")
        return Status::invalid("--delimiter: '" + escaped(text) +
                               "' is not one ASCII character to separate values");
      options->separator = text[0];
      options->separator_given = true;
      return {};
    default:
      return take_width(c, text, options);
  }
}

// One option (and its value) into the options: Invalid, saying what is wrong.
static Status take_option(int c, const char* value, CsvOptions* options) {
  const std::string text = value ? value : "";
  switch (c) {
    case 'o':
      options->output = text;
      return {};
    case 'e':
      options->encoding = text;
      return {};
    case CODEPAGE:
      options->codepage = text;
      return {};
    case LF:
      options->lf = true;
      return {};
    case NO_HEADER:
      options->no_header = true;
      return {};
    case IGNORE_EXTRA:
      options->ignore_extra = true;
      return {};
    case REPLACE:
      options->replace = true;
      return {};
    case 'n':
      options->dry_run = true;
      return {};
    case 'q':
      options->quiet = true;
      return {};
    case 't':
      options->separator = '\t';
      options->separator_given = true;
      return {};
    default:
      return take_checked_option(c, text, options);
  }
}

// The option getopt stopped at, as it was written: a short one by its
// letter (it may stand inside a cluster such as -xyz), a long one whole.
static std::string wrong_option(char** argv, bool missing_value) {
  std::string last = argv[optind - 1];
  const bool long_option = last.rfind("--", 0) == 0;
  if (long_option && (missing_value || optopt == 0)) return last.substr(0, last.find('='));
  if (optopt > 0 && optopt < 128) return std::string("-") + static_cast<char>(optopt);
  return last;
}

// Reads the options into *options: -1 to go on with the command, or the
// status to exit with.
static int parse_options(int argc, char** argv, CsvOptions* options) {
  static const option long_options[] = {
      {"output", required_argument, nullptr, 'o'},
      {"lf", no_argument, nullptr, LF},
      {"delimiter", required_argument, nullptr, 'd'},
      {"tabs", no_argument, nullptr, 't'},
      {"encoding", required_argument, nullptr, 'e'},
      {"no-header", no_argument, nullptr, NO_HEADER},
      {"ignore-extra", no_argument, nullptr, IGNORE_EXTRA},
      {"replace", no_argument, nullptr, REPLACE},
      {"wait", required_argument, nullptr, WAIT},
      {"where", required_argument, nullptr, WHERE},
      {"fields", required_argument, nullptr, FIELDS},
      {"dry-run", no_argument, nullptr, 'n'},
      {"quiet", no_argument, nullptr, 'q'},
      {"codepage", required_argument, nullptr, CODEPAGE},
      {"width", required_argument, nullptr, 'W'},
      {"min-width", required_argument, nullptr, 'M'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":o:d:te:nqhV", long_options, nullptr)) != -1;) {
    if (c == 'h') {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (c == 'V') {
      std::puts("quartole-csv " QUARTOLE_VERSION);
      return 0;
    }
    if (c == ':')
      return usage_error("option '" + escaped(wrong_option(argv, true)) + "' needs a value");
    // A long option known to take no value, given one, comes back with its
    // own code in optopt.
    const std::string given = argv[optind - 1];
    if (c == '?' && optopt != 0 && given.rfind("--", 0) == 0 &&
        given.find('=') != std::string::npos)
      return usage_error("option '" + escaped(given.substr(0, given.find('='))) +
                         "' takes no value");
    if (c == '?') return usage_error("unknown option '" + escaped(wrong_option(argv, false)) + "'");
    if (Status wrong = take_option(c, optarg, options); !wrong.is_ok())
      return usage_error(wrong.reason());
  }
  return -1;
}

// Options that belong to other commands, and names no command could take:
// Invalid, saying what is wrong (a usage error, said by the caller); any
// other failure is the system's.
static Status wrong_for_the_command(const std::string& command, const CsvOptions& options) {
  const bool import_options = options.no_header || options.ignore_extra || options.replace;
  if (command != "import" && import_options)
    return Status::invalid(command + ": --no-header, --ignore-extra and --replace are import's");
  if (command != "export" && (options.lf || !options.output.empty() || !options.fields.empty()))
    return Status::invalid(command + ": --output, --lf and --fields are export's");
  if (command != "export" && command != "delete" && !options.where.empty())
    return Status::invalid(command + ": --where is export's and delete's");
  if (command != "delete" && options.dry_run)
    return Status::invalid(command + ": --dry-run is delete's");
  if (command == "delete" && options.where.empty())
    return Status::invalid(
        "delete: no --where given (import --replace with a header row "
        "alone removes every record)");
  if (command != "create" &&
      (!options.codepage.empty() || !options.widths.empty() || options.min_width != 1))
    return Status::invalid(command + ": --codepage, --width and --min-width are create's");
  if ((command == "check" || command == "delete") &&
      (options.separator_given || options.encoding != "UTF-8"))
    return Status::invalid(command + ": --delimiter, --tabs and --encoding are for CSV text");
  Result<Charset> encoding = Charset::named(options.encoding);
  // Memory running out is no fault of the command line.
  if (!encoding.is_ok() && encoding.status().code() != Status::Code::Invalid)
    return cannot("--encoding", encoding.status());
  if (!encoding.is_ok()) return Status::invalid("--encoding: " + encoding.status().reason());
  if (!encoding->keeps_ascii())
    return Status::invalid("--encoding: " + options.encoding + " does not write ASCII as ASCII");
  if (!options.codepage.empty()) {
    Result<CodePage> page = CodePage::named(options.codepage);
    if (!page.is_ok() && page.status().code() != Status::Code::Invalid)
      return cannot("--codepage", page.status());
    if (!page.is_ok()) return Status::invalid("--codepage: " + page.status().reason());
  }
  const std::string name = capitals(options.name);
  if (name.empty() || name.size() > DB_NAME_LENGTH || !legal_database_name(name))
    return Status::invalid("'" + escaped(options.name) +
                           "' is not a database name (1 to 10 characters, no '/')");
  return {};
}

// The command and its arguments after the options: its exit status.
static int run_command(int left, char** args, CsvOptions& options) {
  if (left < 1) return usage_error("no command given");
  const std::string command = args[0];
  const bool takes_file = command == "import" || command == "create";
  if (!takes_file && command != "export" && command != "check" && command != "delete")
    return usage_error("unknown command '" + escaped(command) + "'");
  if (left < 2) return usage_error(command + ": no database name given");
  options.name = args[1];
  if (left > 2) options.input = args[2];
  if (left > (takes_file ? 3 : 2)) return usage_error(command + ": too many arguments");
  if (command == "create" && options.input.empty())
    return usage_error("create: no CSV file given (- for standard input)");
  if (Status wrong = wrong_for_the_command(command, options); !wrong.is_ok())
    return wrong.code() == Status::Code::Invalid ? usage_error(wrong.reason()) : exit_status(wrong);
  if (command == "export") return export_csv(options);
  if (command == "import") return import_csv(options);
  if (command == "create") return create_from_csv(options);
  if (command == "delete") return delete_records(options);
  return check_database(options);
}

int main(int argc, char** argv) {
  // The terminal's character set for the characters named in messages.
  std::setlocale(LC_CTYPE, "");
  install_signal_handlers();
  CsvOptions options;
  int status = parse_options(argc, argv, &options);
  if (status >= 0) return status;
  // What no command caught (memory gone, say) ends it as a signal would:
  // the file being written beside goes, and one line is said.
  try {
    return run_command(argc - optind, argv + optind, options);
  } catch (const std::exception& e) {
    remove_side_files();
    std::fprintf(stderr, "quartole-csv: stopped: %s\n", e.what());
  } catch (...) {
    remove_side_files();
    std::fprintf(stderr, "quartole-csv: stopped: an unknown failure\n");
  }
  return 1;
}

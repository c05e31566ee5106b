// quartole-csv: Quartole databases to CSV and back, beside the program.
#include <getopt.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "csv/csv_commands.h"
#include "text/charset.h"
#include "text/code_page.h"

static const char* const USAGE =
    "Usage: quartole-csv COMMAND NAME [FILE] [OPTION]...\n"
    "Takes the records of the Quartole database NAME (NAME.FLD and NAME.DBS in the\n"
    "working directory) out as CSV, or CSV rows in.\n"
    "\n"
    "Commands:\n"
    "  export NAME        the records as CSV, a header row of the field names first\n"
    "  import NAME [FILE] appends the rows of FILE (or standard input)\n"
    "  create NAME FILE   a new database whose fields the header of FILE names,\n"
    "                     each as wide as its longest value, holding its rows\n"
    "  check NAME         says what the two files hold and what is wrong with them\n"
    "\n"
    "Options:\n"
    "  -o, --output=FILE  export into FILE instead of standard output\n"
    "      --lf           export with LF line ends instead of CRLF\n"
    "  -e, --encoding=CHARSET\n"
    "                     the CSV text's character set (UTF-8 unless given)\n"
    "      --codepage=CHARSET\n"
    "                     create: the new database's code page, written into\n"
    "                     NAME.CPG (else QUARTOLE_CODEPAGE's, else CP437)\n"
    "      --no-header    import: the columns are the fields in their order\n"
    "      --ignore-extra import: skip columns that name no field\n"
    "      --replace      import: the rows replace all records\n"
    "  -h, --help         this text\n"
    "  -V, --version      the version\n"
    "\n"
    "Nothing is written unless every row is right. Exit status: 0 done, 1 the data\n"
    "or the files did not allow it, 2 the command line is wrong.\n";

static int usage_error(const std::string& message) {
  std::fprintf(stderr, "quartole-csv: %s\nTry 'quartole-csv --help'.\n", message.c_str());
  return 2;
}

// Reads the options into *options: -1 to go on with the command, or the
// status to exit with.
static int parse_options(int argc, char** argv, CsvOptions* options) {
  enum { LF = 256, NO_HEADER, IGNORE_EXTRA, REPLACE, CODEPAGE };
  static const option long_options[] = {
      {"output", required_argument, nullptr, 'o'},
      {"encoding", required_argument, nullptr, 'e'},
      {"codepage", required_argument, nullptr, CODEPAGE},
      {"lf", no_argument, nullptr, LF},
      {"no-header", no_argument, nullptr, NO_HEADER},
      {"ignore-extra", no_argument, nullptr, IGNORE_EXTRA},
      {"replace", no_argument, nullptr, REPLACE},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":o:e:hV", long_options, nullptr)) != -1;) {
    switch (c) {
      case 'o':
        options->output = optarg;
        break;
      case 'e':
        options->encoding = optarg;
        break;
      case CODEPAGE:
        options->codepage = optarg;
        break;
      case LF:
        options->lf = true;
        break;
      case NO_HEADER:
        options->no_header = true;
        break;
      case IGNORE_EXTRA:
        options->ignore_extra = true;
        break;
      case REPLACE:
        options->replace = true;
        break;
      case 'h':
        std::fputs(USAGE, stdout);
        return 0;
      case 'V':
        std::puts("quartole-csv 1.0");
        return 0;
      case ':':
        return usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
      default:
        return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  return -1;
}

// The command and its arguments after the options: its exit status.
static int run_command(int left, char** args, CsvOptions& options) {
  if (left < 1) return usage_error("no command given");
  const std::string command = args[0];
  if (left < 2) return usage_error(command + ": no database name given");
  options.name = args[1];
  if (left > 2) options.input = args[2];
  const bool takes_file = command == "import" || command == "create";
  if (left > (takes_file ? 3 : 2)) return usage_error(command + ": too many arguments");
  if (command == "create" && options.input.empty()) return usage_error("create: no CSV file given");
  bool import_options = options.no_header || options.ignore_extra || options.replace;
  if (command != "import" && import_options)
    return usage_error(command + ": --no-header, --ignore-extra and --replace are import's");
  if (command != "export" && (options.lf || !options.output.empty()))
    return usage_error(command + ": --output and --lf are export's");
  if (command != "create" && !options.codepage.empty())
    return usage_error(command + ": --codepage is create's");
  std::string why;
  std::optional<Charset> encoding = Charset::named(options.encoding, &why);
  if (!encoding) return usage_error("--encoding: " + why);
  if (!encoding->keeps_ascii())
    return usage_error("--encoding: " + options.encoding + " does not write ASCII as ASCII");
  if (!options.codepage.empty() && !CodePage::named(options.codepage, &why))
    return usage_error("--codepage: " + why);
  if (command == "export") return export_csv(options);
  if (command == "import") return import_csv(options);
  if (command == "create") return create_from_csv(options);
  if (command == "check") return check_database(options);
  return usage_error("unknown command '" + command + "'");
}

int main(int argc, char** argv) {
  // The terminal's character set for the characters named in messages.
  std::setlocale(LC_CTYPE, "");
  CsvOptions options;
  int status = parse_options(argc, argv, &options);
  if (status >= 0) return status;
  return run_command(argc - optind, argv + optind, options);
}

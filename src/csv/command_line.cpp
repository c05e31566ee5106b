/*
 * Turns the program's arguments into a CommandLine: either a command with its options, or the exit
 * status to end with. Two tables drive it, one of commands and one of options, and the parser, the
 * error messages and the help text are all built from them. The options are taken first, each
 * judged by its own row; then the command is looked up, its arguments are counted, and the options
 * given are checked against the command's bit. Values that depend on the command or on another
 * part of the program are judged last. Nothing here runs a command.
 */
#include "csv/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "csv/csv_common.h"
#include "csv/csv_encoding.h"
#include "csv/csv_records.h"
#include "csv/csv_select.h"
#include "csv/csv_sort.h"
#include "dbfile/database.h"
#include "sort/sort_keys.h"
#include "text/charset.h"
#include "text/code_page.h"
#include "text/shown.h"

namespace {

// The three flags are takes_file, needs_file and takes_keys. A row's place is also its bit in the
// enum below: import is row 1, and 1U << 1 is 2, IMPORT. Moving a row without renumbering the enum
// would give options to the wrong commands.
const CsvCommand COMMANDS[] = {
    {"export", export_csv, false, false, false, "NAME",
     "the records as CSV, a header row of the field names first"},
    {"import", import_csv, true, false, false, "NAME [FILE]",
     "appends the rows of FILE (or standard input, or -)"},
    {"create", create_from_csv, true, true, false, "NAME FILE",
     "a new database whose fields the header of FILE (or -) names, each as wide as its longest "
     "value, holding its rows"},
    {"check", check_database, false, false, false, "NAME",
     "says what the two files hold and what is wrong with them"},
    {"delete", delete_records, false, false, false, "NAME",
     "removes the records that meet every --where (undo puts them back)"},
    {"sort", sort_records_of, false, false, true, "NAME KEY...",
     "sorts the records in place as the Sort screen does, on each KEY in turn: a field, "
     "FIELD:d for descending (undo puts the order back)"},
    {"undo", undo_change, false, false, false, "NAME",
     "puts the database back as it was before its last import, import --replace, delete, sort, "
     "edit or Create over it, while nothing has changed it since; a second undo gives the change "
     "back"},
    {"forget", forget_change, false, false, false, "NAME",
     "removes what the last change kept for undo"},
    {"edit", edit_csv, false, false, false, "NAME",
     "the records as CSV in $VISUAL or $EDITOR (else vi); the rows as edited replace them where "
     "nothing else changed the database meanwhile (undo puts them back)"},
};
constexpr int COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

// The commands an option belongs to, a bit each, in the order of COMMANDS.
enum : unsigned {
  EXPORT = 1,
  IMPORT = 2,
  CREATE = 4,
  CHECK = 8,
  DELETE = 16,
  SORT = 32,
  UNDO = 64,
  FORGET = 128,
  EDIT = 256,
  // All nine bits: 256 + 255. A tenth command would need 512 added here, or the options meant for
  // every command would be refused for it.
  EVERY = 511,
  CSV_TEXT = EXPORT | IMPORT | CREATE | EDIT,
};

// The width a text of one or two digits stands for, or none. The length is checked before stoi, so
// the number cannot overflow: "05" gives 5, while "0", "007" and "+5" give none.
std::optional<int> width_of(const std::string& text) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int n = std::stoi(text);
  if (n < 1 || n > MAX_FIELD_WIDTH) return std::nullopt;
  return n;
}

// Builds the message the option rows share: for --wait and the value x it reads "--wait: 'x' is
// not a number of seconds".
Status not_a(const char* option, const std::string& text, const char* what) {
  return Status::invalid(std::string(option) + ": '" + escaped(text) + "' is not " + what);
}

// An option: its long name, its letter (0: none), its value's name in the
// help (none: it takes no value), the commands it belongs to, its help, and
// how its value goes into the options (Invalid, saying what is wrong).
struct CsvOption {
  const char* name;
  char letter;
  const char* value;
  unsigned commands;
  const char* help;
  // Null for help and version, which take_options answers before it would call this.
  Status (*take)(const std::string& value, CsvOptions& options);
};

const CsvOption OPTIONS[] = {
    {"output", 'o', "FILE", EXPORT, "into FILE (- for standard output, the default)",
     [](const std::string& v, CsvOptions& o) {
       o.output = v;
       return Status();
     }},
    {"lf", 0, nullptr, EXPORT, "LF line ends instead of CRLF",
     [](const std::string&, CsvOptions& o) {
       o.lf = true;
       return Status();
     }},
    {"where", 0, "'FIELD OP CRITERIA'", EXPORT | DELETE | EDIT,
     "only the records whose FIELD compares with CRITERIA as OP says: LT MT EQ NE LE ME, as "
     "Print's selection compares; repeatable, each one must hold",
     [](const std::string& v, CsvOptions& o) {
       // Parsed here only to refuse a malformed condition at once; the text itself is kept, and
       // each further --where adds one more.
       if (Result<WhereParts> parts = where_parts(v); !parts.is_ok()) return parts.status();
       o.where.push_back(v);
       return Status();
     }},
    {"fields", 0, "NAME,...", EXPORT | EDIT,
     "only these fields, in this order (edit: the others stay as they are)",
     [](const std::string& v, CsvOptions& o) {
       // A comma at either end or two in a row would mean an empty name: "A,", ",A" and "A,,B" are
       // all refused.
       if (v.empty() || v.front() == ',' || v.back() == ',' || v.find(",,") != std::string::npos)
         return not_a("--fields", v, "a list of field names separated by commas");
       o.fields = v;
       return Status();
     }},
    {"sort", 0, "FIELD[:d],...", EXPORT,
     "the records in the order the sort command would put them in, the database unchanged",
     [](const std::string& v, CsvOptions& o) {
       if (v.empty() || v.front() == ',' || v.back() == ',' || v.find(",,") != std::string::npos)
         return not_a("--sort", v, "a list of keys separated by commas");
       // A second --sort replaces the keys of the first instead of adding to them.
       o.keys.clear();
       for (size_t at = 0;;) {
         // Past the last comma find gives npos, which min turns into the text's end. For "A,B:d"
         // the ends are 1 and 5, the keys "A" and "B:d", and the loop stops at 5, the size.
         const size_t end = std::min(v.find(',', at), v.size());
         o.keys.push_back(v.substr(at, end - at));
         if (end == v.size()) break;
         at = end + 1;
       }
       if (o.keys.size() > SORT_KEY_COUNT) return not_a("--sort", v, "10 keys at most");
       for (const std::string& key : o.keys)
         if (Status right = sort_key_typed_right(key, "--sort"); !right.is_ok()) return right;
       return Status();
     }},
    {"dry-run", 'n', nullptr, IMPORT | DELETE | UNDO,
     "only say what would be done: the records import would add or replace (every row checked), "
     "delete would delete, or undo would put back",
     [](const std::string&, CsvOptions& o) {
       o.dry_run = true;
       return Status();
     }},
    {"quiet", 'q', nullptr, EVERY, "no progress line on the terminal for a long command",
     [](const std::string&, CsvOptions& o) {
       o.quiet = true;
       return Status();
     }},
    {"delimiter", 'd', "CHAR", CSV_TEXT, "values separated by CHAR instead of a comma",
     [](const std::string& v, CsvOptions& o) {
       // The size counts bytes, so a UTF-8 character beyond ASCII, being two bytes or more, is
       // refused. The double quote and the line ends already have a meaning in CSV and could not
       // separate values as well.
       if (v.size() != 1 || v == "\"" || v == "\r" || v == "\n")
         return not_a("--delimiter", v, "one ASCII character to separate values");
       o.separator = v[0];
       o.separator_given = true;
       return Status();
     }},
    {"tabs", 't', nullptr, CSV_TEXT, "values separated by tabs",
     [](const std::string&, CsvOptions& o) {
       // Shares its field with --delimiter, so whichever of the two comes last on the command line
       // holds.
       o.separator = '\t';
       o.separator_given = true;
       return Status();
     }},
    {"encoding", 'e', "CHARSET", CSV_TEXT, "the CSV text's character set (UTF-8 unless given)",
     [](const std::string& v, CsvOptions& o) {
       // Only stored: whether the set is known and fits the command is judged in wrong_values,
       // once the command has been found.
       o.encoding = v;
       return Status();
     }},
    {"no-header", 0, nullptr, EXPORT | IMPORT | CREATE,
     "no header row: export writes none, import takes the columns as the fields in their order, "
     "create names the fields F1, F2, ... (or as --names says)",
     [](const std::string&, CsvOptions& o) {
       o.no_header = true;
       return Status();
     }},
    {"names", 0, "NAME,...", CREATE,
     "the fields' names, in the order of the columns, in place of the header's",
     [](const std::string& v, CsvOptions& o) {
       if (v.empty() || v.front() == ',' || v.back() == ',' || v.find(",,") != std::string::npos)
         return not_a("--names", v, "a list of field names separated by commas");
       o.names = v;
       return Status();
     }},
    {"lazy-quotes", 0, nullptr, IMPORT | CREATE,
     "a double quote inside a value that is not quoted, or after a closing one, is data, as "
     "Python's csv reads it",
     [](const std::string&, CsvOptions& o) {
       o.lazy_quotes = true;
       return Status();
     }},
    {"ragged", 0, nullptr, IMPORT | CREATE,
     "a short row is completed with empty values, and a long one's extra values are dropped "
     "where they are empty (refused where not)",
     [](const std::string&, CsvOptions& o) {
       o.ragged = true;
       return Status();
     }},
    {"ignore-extra", 0, nullptr, IMPORT, "skip columns that name no field",
     [](const std::string&, CsvOptions& o) {
       o.ignore_extra = true;
       return Status();
     }},
    {"replace", 0, nullptr, IMPORT, "the rows replace all records (undo puts them back)",
     [](const std::string&, CsvOptions& o) {
       o.replace = true;
       return Status();
     }},
    {"wait", 0, "SECONDS", EVERY,
     "wait so long for another program at work on the records (60 unless given; 0 not to "
     "wait), as `export N | ... | import N -` and commands in loops beside a writer need",
     [](const std::string& v, CsvOptions& o) {
       // Six digits at most, so stoi cannot overflow: 999999 is the longest wait accepted.
       if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos)
         return not_a("--wait", v, "a number of seconds");
       o.wait_seconds = std::stoi(v);
       // Tells a 60 that was typed from the default of 60.
       o.wait_given = true;
       return Status();
     }},
    {"codepage", 0, "CHARSET", CREATE,
     "the new database's code page, written into NAME.CPG (else QUARTOLE_CODEPAGE's, else "
     "CP437)",
     [](const std::string& v, CsvOptions& o) {
       o.codepage = v;
       return Status();
     }},
    {"width", 0, "NAME=N", CREATE, "field NAME is N wide (1 to 60); repeatable",
     [](const std::string& v, CsvOptions& o) {
       // The last equals sign divides the two, so a name may hold one itself: "A=B=12" is field
       // "A=B", 12 wide.
       const size_t equals = v.rfind('=');
       std::optional<int> width =
           equals == std::string::npos ? std::nullopt : width_of(v.substr(equals + 1));
       // A missing equals sign left width empty above, so this one test refuses "NAME", "NAME=",
       // "NAME=61" and "=12".
       if (!width || equals == 0) return not_a("--width", v, "NAME=N, N 1 to 60");
       // The name goes through field_name_of before it becomes the key, so two spellings it makes
       // equal share one entry, and the later width replaces the earlier.
       o.widths[field_name_of(v.substr(0, equals), FIELD_NAME_LENGTH)] = *width;
       return Status();
     }},
    {"min-width", 0, "N", CREATE, "no field narrower than N (1 to 60)",
     [](const std::string& v, CsvOptions& o) {
       std::optional<int> width = width_of(v);
       if (!width) return not_a("--min-width", v, "1 to 60");
       o.min_width = *width;
       return Status();
     }},
    {"help", 'h', nullptr, EVERY, "this text", nullptr},
    {"version", 'V', nullptr, EVERY, "the version", nullptr},
};
constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

// The code getopt_long gives an option: its letter, or 256 on past its
// place in the table.
int code_of(int k) { return OPTIONS[k].letter ? OPTIONS[k].letter : 256 + k; }

// The way back from code_of: the option's place in the table, or -1 when no row has the code.
// Letters lie below 256 and the other codes from 256 up, so the two kinds never meet; lf, row 1
// without a letter, has 257.
int option_of_code(int code) {
  for (int k = 0; k < OPTION_COUNT; k++)
    if (code_of(k) == code) return k;
  return -1;
}

// The commands of the bits, each with the ending given, joined as a
// sentence joins them ("export's, import's and create's") or as a list
// ("export, delete").
std::string commands_named(unsigned commands, const char* ending, bool sentence) {
  std::vector<std::string> names;
  for (int k = 0; k < COMMAND_COUNT; k++)
    if (commands & (1U << k)) names.push_back(std::string(COMMANDS[k].name) + ending);
  std::string said;
  // The first name is tested for before the last, so a single command gets no " and " in front of
  // it.
  for (size_t i = 0; i < names.size(); i++)
    said += (i == 0 ? "" : sentence && i + 1 == names.size() ? " and " : ", ") + names[i];
  return said;
}

// Writes to standard error, as standard output may be carrying CSV, and returns the 2 that the
// help text promises for a wrong command line, so callers can return its result directly.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "quartole-csv: %s\nTry 'quartole-csv --help'.\n", message.c_str());
  return 2;
}

// The option getopt stopped at, as it was written: a short one by its
// letter (it may stand inside a cluster such as -xyz), a long one whole.
std::string wrong_option(char** argv, bool missing_value) {
  // Inside a cluster of short options getopt has not yet moved optind on, so this may be the
  // argument before the wrong one; for those the letter in optopt is what counts.
  std::string last = argv[optind - 1];
  const bool long_option = last.rfind("--", 0) == 0;
  // A missing value has to be tested for as well as optopt: for "--output" without one, optopt
  // holds 'o', and the message would name -o, which was not typed.
  if (long_option && (missing_value || optopt == 0)) return last.substr(0, last.find('='));
  // The upper bound keeps out the codes from 256 up, which are no characters.
  if (optopt > 0 && optopt < 128) return std::string("-") + static_cast<char>(optopt);
  return last;
}

// getopt_long's view of the table.
struct GetoptTable {
  std::vector<option> long_options;
  // The leading colon makes getopt return ':' for a missing value and '?' for other errors, which
  // refused_option tells apart. With the table as it stands the string becomes ":o:nqd:te:hV".
  std::string short_options = ":";
  GetoptTable() {
    for (int k = 0; k < OPTION_COUNT; k++) {
      const int has_value = OPTIONS[k].value ? required_argument : no_argument;
      // With a null flag pointer getopt_long returns the last member, so a long option and its
      // letter arrive as the same code.
      long_options.push_back({OPTIONS[k].name, has_value, nullptr, code_of(k)});
      if (!OPTIONS[k].letter) continue;
      short_options += OPTIONS[k].letter;
      if (OPTIONS[k].value) short_options += ':';
    }
    // getopt_long finds the end of the array by this row of zeros.
    long_options.push_back({nullptr, 0, nullptr, 0});
  }
};

// What getopt_long said of the option it stopped at: a usage error's text.
std::string refused_option(int c, char** argv) {
  if (c == ':') return "option '" + escaped(wrong_option(argv, true)) + "' needs a value";
  // A long option known to take no value, given one, comes back with its
  // own code in optopt.
  const std::string given = argv[optind - 1];
  // For "--lf=x" optopt is 257 and the message names "--lf"; an unknown "--foo=x" leaves optopt 0
  // and goes on to the last line.
  if (optopt != 0 && given.rfind("--", 0) == 0 && given.find('=') != std::string::npos)
    return "option '" + escaped(given.substr(0, given.find('='))) + "' takes no value";
  return "unknown option '" + escaped(wrong_option(argv, false)) + "'";
}

// The options into line.options, each given noted in given: the exit status
// when the command line ends there (--help, --version, a usage error).
std::optional<int> take_options(int argc, char** argv, CommandLine& line, std::vector<int>& given) {
  const GetoptTable table;
  // Keeps getopt from printing messages of its own beside those of usage_error.
  opterr = 0;
  // getopt_long moves the arguments that are no options to the end of argv, so options may follow
  // the database name, and it leaves optind at the first of the others.
  for (int c; (c = getopt_long(argc, argv, table.short_options.c_str(), table.long_options.data(),
                               nullptr)) != -1;) {
    const int k = c == '?' || c == ':' ? -1 : option_of_code(c);
    if (k < 0) return usage_error(refused_option(c, argv));
    // Help and version end the parse where they stand: an error before them is reported first, one
    // after them is never reached.
    if (c == 'h') {
      std::fputs(usage_text().c_str(), stdout);
      return 0;
    }
    if (c == 'V') {
      std::puts("quartole-csv " QUARTOLE_VERSION);
      return 0;
    }
    // optarg is null for an option without a value, and a std::string must not be built from null.
    if (Status wrong = OPTIONS[k].take(optarg ? optarg : "", line.options); !wrong.is_ok())
      return usage_error(wrong.reason());
    given.push_back(k);
  }
  return std::nullopt;
}

// The values no single option can judge: Invalid, saying what is wrong (a
// usage error); any other failure is the system's.
Status wrong_values(const CsvCommand& command, const CsvOptions& options) {
  // An empty list of conditions would be met by every record, so delete demands at least one.
  if (command.run == delete_records && options.where.empty())
    return Status::invalid(
        "delete: no --where given (import --replace with a header row "
        "alone removes every record)");
  Result<Charset> encoding = Charset::named(options.encoding);
  // Memory running out is no fault of the command line.
  if (!encoding.is_ok() && encoding.status().code() != Status::Code::Invalid)
    return in_context("--encoding", encoding.status());
  if (!encoding.is_ok()) return Status::invalid("--encoding: " + encoding.status().reason());
  // UTF-16 and UTF-32 are read through UTF-8; no other set that writes
  // ASCII otherwise can be CSV text, and nothing is written in them.
  const bool read_wide = is_wide_unicode(options.encoding) &&
                         (command.run == import_csv || command.run == create_from_csv);
  // Import and create may thus be given UTF-16, while export and edit, which write CSV too, are
  // refused it with the longer message.
  if (!encoding->keeps_ascii() && !read_wide)
    return Status::invalid("--encoding: " + options.encoding + " does not write ASCII as ASCII" +
                           (is_wide_unicode(options.encoding) ? ", as CSV written must" : ""));
  if (!options.codepage.empty()) {
    Result<CodePage> page = CodePage::named(options.codepage);
    if (!page.is_ok() && page.status().code() != Status::Code::Invalid)
      return in_context("--codepage", page.status());
    if (!page.is_ok()) return Status::invalid("--codepage: " + page.status().reason());
  }
  return name_can_be_database(options.name);
}

// The command and its arguments after the options, each option given
// checked to be the command's: the exit status where it ends there.
std::optional<int> take_command(int left, char** args, CommandLine& line,
                                const std::vector<int>& given) {
  // left counts what remains after the options: the command, the database name, then files or
  // keys. Each count is checked before the argument it covers is read.
  if (left < 1) return usage_error("no command given");
  const std::string name = args[0];
  int c = 0;
  while (c < COMMAND_COUNT && name != COMMANDS[c].name) c++;
  if (c == COMMAND_COUNT) return usage_error("unknown command '" + escaped(name) + "'");
  const CsvCommand& command = COMMANDS[c];
  if (left < 2) return usage_error(name + ": no database name given");
  line.options.name = args[1];
  if (command.takes_keys) {
    if (left < 3) return usage_error(name + ": no key given (a field, FIELD:d for descending)");
    if (left > 2 + SORT_KEY_COUNT)
      return usage_error(name + ": more than " + std::to_string(SORT_KEY_COUNT) + " keys");
    // For "sort N A B:d" left is 4, and the keys are args 2 and 3.
    line.options.keys.assign(args + 2, args + left);
    for (const std::string& key : line.options.keys)
      if (Status right = sort_key_typed_right(key, "sort"); !right.is_ok())
        return usage_error(right.reason());
  } else if (left > 2) {
    // Stored for any command without keys; one that takes no file is refused by the count just
    // below.
    line.options.input = args[2];
  }
  // The limit is 3 with a file and 2 without. For a command with keys it is left itself, which
  // never fails, as the number of keys was checked above.
  if (left > (command.takes_file ? 3 : command.takes_keys ? left : 2))
    return usage_error(name + ": too many arguments");
  if (command.needs_file && line.options.input.empty())
    return usage_error(name + ": no CSV file given (- for standard input)");
  // c is the command's row and so its bit. For "sort N A --lf" bit 32 is not in EXPORT, and the
  // message reads "sort: --lf is export's".
  for (int k : given)
    if (!(OPTIONS[k].commands & (1U << c)))
      return usage_error(name + ": --" + OPTIONS[k].name + " is " +
                         commands_named(OPTIONS[k].commands, "'s", true));
  // A wrong value is a usage error with status 2; a failure of the system gets its status from
  // exit_status, without the hint to read the help.
  if (Status wrong = wrong_values(command, line.options); !wrong.is_ok())
    return wrong.code() == Status::Code::Invalid ? usage_error(wrong.reason()) : exit_status(wrong);
  // Reached only when every check has passed. The pointer stays good, as the table lasts as long
  // as the program.
  line.command = &command;
  return std::nullopt;
}

// The help's two columns: the left one padded to HELP_COLUMN, or on a line
// of its own when longer; the right one wrapped at HELP_WIDTH.
constexpr size_t HELP_COLUMN = 21, HELP_WIDTH = 79;

void add_entry(std::string& text, const std::string& left, const std::string& right) {
  text += left;
  // A left part of 20 characters still gets one space after it; one of 21 or more would touch the
  // help, so the help starts on the next line.
  if (left.size() < HELP_COLUMN)
    text.append(HELP_COLUMN - left.size(), ' ');
  else
    text += "\n" + std::string(HELP_COLUMN, ' ');
  size_t column = HELP_COLUMN, at = 0;
  while (at < right.size()) {
    size_t end = right.find(' ', at);
    if (end == std::string::npos) end = right.size();
    const std::string word = right.substr(at, end - at);
    // The 1 is the space before the word: at column 70 a word of 8 ends at 79 and stays, one of 9
    // wraps. The first word of a line is placed whatever its length, as wrapping it would only
    // leave an empty line.
    if (column > HELP_COLUMN && column + 1 + word.size() > HELP_WIDTH) {
      text += "\n" + std::string(HELP_COLUMN, ' ');
      column = HELP_COLUMN;
    }
    if (column > HELP_COLUMN) {
      text += ' ';
      column++;
    }
    text += word;
    column += word.size();
    at = end + 1;
  }
  text += '\n';
}

}  // namespace

std::string usage_text() {
  std::string text =
      "Usage: quartole-csv COMMAND NAME [FILE] [OPTION]...\n"
      "Takes the records of the Quartole database NAME (NAME.FLD and NAME.DBS in the\n"
      "working directory) out as CSV, or CSV rows in.\n"
      "\n"
      "Commands:\n";
  for (const CsvCommand& c : COMMANDS)
    add_entry(text, std::string("  ") + c.name + " " + c.arguments, c.help);
  text += "\nOptions:\n";
  for (const CsvOption& o : OPTIONS) {
    // Both forms are eight characters long, so the long names line up whether or not there is a
    // letter.
    std::string left = o.letter ? std::string("  -") + o.letter + ", --" : "      --";
    left += o.name;
    if (o.value) left += std::string("=") + o.value;
    std::string right = o.help;
    // An option that not every command takes names its commands first, as in "export: LF line ends
    // instead of CRLF".
    if (o.commands != EVERY) right = commands_named(o.commands, "", false) + ": " + right;
    add_entry(text, left, right);
  }
  return text +
         "\n"
         "Nothing is written unless every row is right. Exit status: 0 done, 1 the data\n"
         "or the files did not allow it, 2 the command line is wrong.\n";
}

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine line;
  std::vector<int> given;
  std::optional<int> ended = take_options(argc, argv, line, given);
  // Has to follow take_options, which puts the arguments in order and sets optind; it is skipped
  // when the options have already ended the command line.
  if (!ended) ended = take_command(argc - optind, argv + optind, line, given);
  if (ended) line.exit_status = *ended;
  return line;
}

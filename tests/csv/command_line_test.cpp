/*
 * Runs the command-line parser on made-up argument lists and compares its outcome with tables held
 * here, with the help text and with the manual page. The tests that parse go through one helper,
 * which restarts getopt and catches standard error, so each can look at the parsed options and the
 * message together. The help text is itself test input: regular expressions pull the option names
 * out of it, and those names drive the parsing checks and the search of the manual page. No
 * command is run and no database is opened.
 */
#include "csv/command_line.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

// The command line parsed from its words, getopt started afresh; what it
// said on standard error beside it.
struct Parsed {
  // A null command inside marks a refused line; the refusals tested here also carry exit status 2.
  CommandLine line;
  std::string said;
};
Parsed parse(std::vector<std::string> words) {
  // The program name goes in before any pointer is taken, since an insertion moves the strings
  // that argv points into.
  words.insert(words.begin(), "quartole-csv");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // With glibc, 0 rather than 1 makes getopt drop its inner scanning state too, so nothing carries
  // over from the parse before.
  optind = 0;
  ::testing::internal::CaptureStderr();
  Parsed parsed{parse_command_line(static_cast<int>(words.size()), argv.data()), ""};
  parsed.said = ::testing::internal::GetCapturedStderr();
  return parsed;
}

}  // namespace

// Every option the help lists, with each command: taken by the commands
// it is for (this table, kept apart from the code's), refused by the
// others, naming the option; and the help says the same.
TEST(CommandLine, EachOptionIsTakenByItsCommandsAloneAsTheHelpSays) {
  const std::string every = "export import create check delete sort undo forget edit";
  const std::string text = "export import create edit";
  const std::map<std::string, std::string> owners = {
      {"output", "export"},
      {"lf", "export"},
      {"where", "export delete edit"},
      {"fields", "export edit"},
      {"sort", "export"},
      {"dry-run", "import delete undo"},
      {"quiet", every},
      {"delimiter", text},
      {"tabs", text},
      {"encoding", text},
      {"no-header", "export import create"},
      {"names", "create"},
      {"lazy-quotes", "import create"},
      {"ragged", "import create"},
      {"ignore-extra", "import"},
      {"replace", "import"},
      {"wait", every},
      {"codepage", "create"},
      {"width", "create"},
      {"min-width", "create"},
  };
  const std::string help = usage_text();
  // Group 1 is the long name, group 2 its value with the equals sign, group 3 the commands before
  // a colon. The value may be quoted and hold spaces. A description opening with lower-case words
  // and a colon would be read as owners.
  const std::regex entry(R"(\n  (?:-\w, |    )--([a-z-]+)(=(?:'[^']*'|\S+))?\s+(?:([a-z, ]+): )?)");
  std::istringstream words_of_every(every);
  const std::vector<std::string> commands{std::istream_iterator<std::string>(words_of_every),
                                          std::istream_iterator<std::string>()};
  std::set<std::string> listed;
  for (std::sregex_iterator m(help.begin(), help.end(), entry), end; m != end; ++m) {
    const std::string name = (*m)[1], helped = (*m)[3];
    if (name == "help" || name == "version") continue;
    listed.insert(name);
    // Ends the test here for an option the table lacks, before owners.at would throw on it.
    ASSERT_TRUE(owners.count(name)) << name;
    // The help names the owners, or none for an option of every command.
    std::string said_owners = helped.empty() ? every : helped;
    std::replace(said_owners.begin(), said_owners.end(), ',', ' ');
    std::istringstream said_words(said_owners), table_words(owners.at(name));
    // Compared as sets, so order does not matter. The outer parentheses keep the commas within the
    // braces from splitting the macro's arguments.
    EXPECT_EQ((std::set<std::string>{std::istream_iterator<std::string>(said_words), {}}),
              (std::set<std::string>{std::istream_iterator<std::string>(table_words), {}}))
        << name;
    // A value each option takes.
    std::string value = name == "where"                            ? "=NAME EQ a"
                        : name == "width"                          ? "=NAME=5"
                        : name == "codepage" || name == "encoding" ? "=CP850"
                        : name == "names" || name == "sort"        ? "=A,B"
                        : name == "delimiter"                      ? "=;"
                        : (*m)[2].matched                          ? "=1"
                                                                   : "";
    for (const std::string& command : commands) {
      SCOPED_TRACE(command + " --" + name);
      // Each command gets the other words it needs, so that a refusal comes from the option under
      // test and not from something left out.
      std::vector<std::string> words = {command, "db"};
      if (command == "create") words.push_back("in.csv");
      if (command == "sort") words.push_back("NAME");
      words.push_back("--" + name + value);
      if (command == "delete" && name != "where") words.push_back("--where=NAME EQ a");
      const Parsed parsed = parse(words);
      std::istringstream its_owners(owners.at(name));
      const std::set<std::string> owning{std::istream_iterator<std::string>(its_owners), {}};
      const bool owned = owning.count(command) > 0;
      EXPECT_EQ(parsed.line.command != nullptr, owned) << parsed.said;
      if (!owned) {
        EXPECT_EQ(parsed.line.exit_status, 2);
        EXPECT_NE(parsed.said.find(command + ": --" + name + " is "), std::string::npos)
            << parsed.said;
      }
    }
  }
  // Each listed name was found in the table above, so equal sizes mean that no table row is absent
  // from the help.
  EXPECT_EQ(listed.size(), owners.size());
}

// Sort keys, as sort's words and as export --sort's list: one to ten.
TEST(CommandLine, OneToTenSortKeys) {
  // keys(3, ",") gives F0,F1,F2, and keys(0, ",") gives an empty list, which reaches export as a
  // bare --sort= value.
  auto keys = [](int n, const char* separator) {
    std::string list;
    for (int k = 0; k < n; k++) list += (k ? separator : "") + std::string("F") + std::to_string(k);
    return list;
  };
  // Both limits and the first count outside each.
  for (int n : {0, 1, 10, 11}) {
    SCOPED_TRACE(n);
    std::vector<std::string> words = {"sort", "db"};
    std::istringstream sort_keys(keys(n, " "));
    for (std::string key; sort_keys >> key;) words.push_back(key);
    const Parsed sorted = parse(words);
    const Parsed exported = parse({"export", "db", "--sort=" + keys(n, ",")});
    const bool fits = n >= 1 && n <= 10;
    EXPECT_EQ(sorted.line.command != nullptr, fits) << sorted.said;
    EXPECT_EQ(exported.line.command != nullptr, fits) << exported.said;
    if (fits) {
      EXPECT_EQ(sorted.line.options.keys.size(), static_cast<size_t>(n));
      EXPECT_EQ(exported.line.options.keys.size(), static_cast<size_t>(n));
    } else {
      EXPECT_EQ(sorted.line.exit_status, 2);
      EXPECT_EQ(exported.line.exit_status, 2);
    }
  }
  EXPECT_EQ(parse({"sort", "db"}).said,
            "quartole-csv: sort: no key given (a field, FIELD:d for descending)\n"
            "Try 'quartole-csv --help'.\n");
  // 29 characters reach just past the second key, so the rest of the message is left unchecked.
  EXPECT_EQ(parse({"export", "db", "--sort=" + keys(11, ",")}).said.substr(0, 29),
            "quartole-csv: --sort: 'F0,F1,");
}

TEST(CommandLine, ValuesGoIntoTheOptions) {
  const Parsed parsed = parse({"create", "db", "in.csv", "-t", "--width=last name=7",
                               "--min-width=3", "--wait=0", "-q", "-e", "latin1"});
  ASSERT_NE(parsed.line.command, nullptr) << parsed.said;
  const CsvOptions& o = parsed.line.options;
  EXPECT_EQ(o.name, "db");
  EXPECT_EQ(o.input, "in.csv");
  EXPECT_EQ(o.separator, '\t');
  EXPECT_TRUE(o.separator_given);
  // The width's name is stored in field-name form: last name=7 is found under LAST_NAME.
  EXPECT_EQ(o.widths.at("LAST_NAME"), 7);
  EXPECT_EQ(o.min_width, 3);
  EXPECT_EQ(o.wait_seconds, 0);
  EXPECT_TRUE(o.wait_given);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.encoding, "latin1");
}

// The manual page tells of every option the help lists.
TEST(CommandLine, TheManualPageNamesEveryOption) {
  std::stringstream page;
  page << std::ifstream(QUARTOLE_SOURCE_DIR "/doc/quartole-csv.1").rdbuf();
  // A page that could not be opened leaves the stream empty, and is caught here.
  ASSERT_FALSE(page.str().empty());
  const std::string help = usage_text();
  const std::regex long_option(R"(--([a-z-]+))");
  for (std::sregex_iterator m(help.begin(), help.end(), long_option), end; m != end; ++m) {
    std::string escaped;
    // The page's source writes a hyphen as a backslash and a hyphen, so dry-run is looked for as
    // \-\-dry\-run.
    for (char c : (*m)[1].str()) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.str().find("\\-\\-" + escaped), std::string::npos) << (*m)[1];
  }
}

/*
 * Runs the command-line parser on made-up argument lists and checks the result against the
 * program's own help text and manual page. The help text is the source of the option list: a
 * regular expression pulls out each option and the commands it belongs to, and each pair of option
 * and command is then parsed. A null command in the result means the line was refused, with the
 * reason on standard error.
 */
#include "csv/command_line.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace {

// The command line parsed from its words, getopt started afresh; what it
// said on standard error beside it.
struct Parsed {
  CommandLine line;
  std::string said;
};
Parsed parse(std::vector<std::string> words) {
  words.insert(words.begin(), "quartole-csv");
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so words must not grow after this; the program
  // name is put in front first for that reason.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // In glibc, 0 makes getopt reset its hidden scanning state as well as its position, which
  // matters when one process parses many lines.
  optind = 0;
  ::testing::internal::CaptureStderr();
  Parsed parsed{parse_command_line(static_cast<int>(words.size()), argv.data()), ""};
  parsed.said = ::testing::internal::GetCapturedStderr();
  return parsed;
}

}  // namespace

// Every option the help lists, with each command: taken by the commands
// the help says it is for, refused by the others, naming the option.
TEST(CommandLine, EachOptionIsTakenByItsCommandsAloneAsTheHelpSays) {
  const std::string help = usage_text();
  // Group 1 is the option's name, group 2 its value part if it takes one, and group 3 the list of
  // commands before a colon. An empty group 3 means that all commands take the option.
  const std::regex entry(R"(\n  (?:-\w, |    )--([a-z-]+)(=(?:'[^']*'|\S+))?\s+(?:([a-z, ]+): )?)");
  const std::vector<std::string> commands = {"export", "import", "create",
                                             "check",  "delete", "sort"};
  int options = 0;
  for (std::sregex_iterator m(help.begin(), help.end(), entry), end; m != end; ++m) {
    const std::string name = (*m)[1], owners = (*m)[3];
    if (name == "help" || name == "version") continue;
    options++;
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
      // The line is first made complete for its command, so that the option under test is the only
      // thing that can get it refused: create needs an input, sort a key and delete a --where.
      std::vector<std::string> words = {command, "db"};
      if (command == "create") words.push_back("in.csv");
      if (command == "sort") words.push_back("NAME");
      words.push_back("--" + name + value);
      if (command == "delete" && name != "where") words.push_back("--where=NAME EQ a");
      const Parsed parsed = parse(words);
      // A plain substring search is enough, as no command's name is contained in another's.
      const bool owned = owners.empty() || owners.find(command) != std::string::npos;
      EXPECT_EQ(parsed.line.command != nullptr, owned) << parsed.said;
      if (!owned) {
        EXPECT_EQ(parsed.line.exit_status, 2);
        EXPECT_NE(parsed.said.find(command + ": --" + name + " is "), std::string::npos)
            << parsed.said;
      }
    }
  }
  // Guards the regular expression: help lines it failed to match would otherwise go untested
  // without notice. Adding or removing an option means changing this number.
  EXPECT_EQ(options, 20);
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
  // The field name is stored in its database form: "last name" becomes LAST_NAME.
  EXPECT_EQ(o.widths.at("LAST_NAME"), 7);
  EXPECT_EQ(o.min_width, 3);
  EXPECT_EQ(o.wait_seconds, 0);
  // A wait of 0 is a real value, so a separate flag records that it was given.
  EXPECT_TRUE(o.wait_given);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.encoding, "latin1");
}

// The manual page tells of every option the help lists.
TEST(CommandLine, TheManualPageNamesEveryOption) {
  std::stringstream page;
  page << std::ifstream(QUARTOLE_SOURCE_DIR "/doc/quartole-csv.1").rdbuf();
  // A file that cannot be opened leaves the page empty; stopping here avoids a failure for each
  // option.
  ASSERT_FALSE(page.str().empty());
  const std::string help = usage_text();
  const std::regex long_option(R"(--([a-z-]+))");
  for (std::sregex_iterator m(help.begin(), help.end(), long_option), end; m != end; ++m) {
    std::string escaped;
    // The manual page writes a hyphen as \-, so min-width is looked up as min\-width.
    for (char c : (*m)[1].str()) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.str().find("\\-\\-" + escaped), std::string::npos) << (*m)[1];
  }
}

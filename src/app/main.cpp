// Quartole: a menu-driven flat-file database manager for an 80x25 terminal.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app/main_menu.h"
#include "base/coverage.h"
#include "console/console.h"
#include "console/curses_terminal.h"
#include "console/signals.h"
#include "dbfile/file_io.h"
#include "dbfile/open_files.h"
#include "text/charset.h"
#include "text/code_page.h"

static CursesTerminal terminal;

// A termination signal, acted on at a safe point: nothing is half written,
// and the file being written beside a database goes.
static void terminate_program(int signal_number) {
  close_all_files();
  remove_side_files();
  terminal.stop();
  flush_coverage();
  std::_Exit(128 + signal_number);
}

// What no screen caught (memory gone, say): the files closed, the file
// being written beside a database removed, the terminal as it was, and one
// line said.
static int end_on_failure(const char* what) {
  close_all_files();
  remove_side_files();
  terminal.stop();
  std::fprintf(stderr, "quartole: stopped: %s\n", what);
  return 1;
}

static const char* const USAGE =
    "Usage: quartole [--help | --version]\n"
    "A menu-driven flat-file database manager for an 80x25 text terminal: define a\n"
    "database, add records through a form, browse, edit, sort, print reports and\n"
    "list the fields. Databases are the files NAME.FLD and NAME.DBS of the working\n"
    "directory. See quartole(1).\n";

// The command line: none to start the program, or the status to exit with.
// The program takes no arguments and has always ignored any it was given,
// so that a menu entry or a script that passes one still starts it; only
// --help and --version, first, are answered.
static std::optional<int> take_arguments(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string argument = argv[1];
  if (argument == "--help") {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argument == "--version") {
    std::puts("quartole " QUARTOLE_VERSION);
    return 0;
  }
  return std::nullopt;
}

// Whether the descriptors a session needs can be had: the signal pipe, the
// terminal database and the files of a screen (a database's two, a printer,
// a sort's new file).
static bool enough_descriptors() {
  if (signal_wakeup_fd() < 0) return false;
  int spare[4];
  int got = 0;
  while (got < 4 && (spare[got] = dup(STDERR_FILENO)) >= 0) got++;
  for (int i = 0; i < got; i++) close(spare[i]);
  return got == 4;
}

// What the environment names, checked before anything else: the default
// code page and the printer's character set, each failure said of its
// variable.
static Status environment_checked() {
  if (Result<CodePage> page = default_code_page(); !page.is_ok()) return page.status();
  constexpr const char* PRINTER_VARIABLE = "QUARTOLE_PRINTER_CHARSET";
  if (const char* printer = std::getenv(PRINTER_VARIABLE)) {
    Result<Charset> charset = Charset::named(printer);
    if (!charset.is_ok()) return charset.status().with_file(PRINTER_VARIABLE);
    if (!charset->keeps_ascii())
      return Status::invalid(std::string(printer) + " does not write ASCII as ASCII",
                             PRINTER_VARIABLE);
  }
  return {};
}

int main(int argc, char** argv) {
  // The terminal's character set, and nothing else of the locale: numbers,
  // dates and messages stay as they are.
  std::setlocale(LC_CTYPE, "");
  if (const std::optional<int> answered = take_arguments(argc, argv)) return *answered;
  install_signal_handlers();
  Status ready = environment_checked();
  if (ready.is_ok() && !enough_descriptors())
    ready = Status::invalid("too few file descriptors are free");
  if (ready.is_ok()) ready = terminal.start();
  if (!ready.is_ok()) {
    std::fprintf(stderr, "quartole: %s.\n", ready.message().c_str());
    return 1;
  }
  set_terminal(&terminal);
  set_termination_handler(terminate_program);
  try {
    run_program();
  } catch (const std::exception& e) {
    return end_on_failure(e.what());
  } catch (...) {
    return end_on_failure("an unknown failure");
  }
  terminal.present(console_screen());
  terminal.stop();
  return 0;
}

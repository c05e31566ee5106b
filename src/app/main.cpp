// Quartole: a menu-driven flat-file database manager for an 80x25 terminal.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/main_menu.h"
#include "console/console.h"
#include "console/curses_terminal.h"
#include "console/signals.h"
#include "dbfile/file_io.h"
#include "text/charset.h"
#include "text/code_page.h"

static CursesTerminal terminal;

// A termination signal, acted on at a safe point: nothing is half written.
static void terminate_program(int signal_number) {
  close_all_files();
  terminal.stop();
  std::_Exit(128 + signal_number);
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
// code page and the printer's character set. Empty when both are good.
static std::string environment_refused() {
  std::string why;
  if (!default_code_page(&why)) return why;
  if (const char* printer = std::getenv("QUARTOLE_PRINTER_CHARSET")) {
    std::optional<Charset> charset = Charset::named(printer, &why);
    if (!charset) return "QUARTOLE_PRINTER_CHARSET: " + why;
    if (!charset->keeps_ascii())
      return std::string("QUARTOLE_PRINTER_CHARSET: ") + printer + " does not write ASCII as ASCII";
  }
  return "";
}

int main() {
  // The terminal's character set, and nothing else of the locale: numbers,
  // dates and messages stay as they are.
  std::setlocale(LC_CTYPE, "");
  install_signal_handlers();
  std::string refused = environment_refused();
  if (refused.empty() && !enough_descriptors()) refused = "too few file descriptors are free";
  if (refused.empty()) {
    if (const char* why = terminal.start()) refused = why;
  }
  if (!refused.empty()) {
    std::fprintf(stderr, "quartole: %s.\n", refused.c_str());
    return 1;
  }
  set_terminal(&terminal);
  set_termination_handler(terminate_program);
  run_program();
  terminal.present(console_screen());
  terminal.stop();
  return 0;
}

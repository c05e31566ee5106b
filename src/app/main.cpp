// Quartole: a menu-driven flat-file database manager for an 80x25 terminal.
#include <cstdio>
#include <cstdlib>

#include "app/main_menu.h"
#include "console/console.h"
#include "console/curses_terminal.h"
#include "console/signals.h"
#include "dbfile/file_io.h"

static CursesTerminal terminal;

// A termination signal, acted on at a safe point: nothing is half written.
static void terminate_program(int signal_number) {
  close_all_files();
  terminal.stop();
  std::_Exit(128 + signal_number);
}

int main() {
  install_signal_handlers();
  if (!terminal.start()) {
    std::fprintf(stderr, "quartole: needs a terminal of at least 80 columns by 25 rows\n");
    return 1;
  }
  set_terminal(&terminal);
  set_termination_handler(terminate_program);
  run_program();
  terminal.present(console_screen());
  terminal.stop();
  return 0;
}

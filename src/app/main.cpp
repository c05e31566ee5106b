// Quartole: a menu-driven flat-file database manager for an 80x25 terminal.
#include <unistd.h>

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

int main() {
  install_signal_handlers();
  const char* why = enough_descriptors() ? terminal.start() : "too few file descriptors are free";
  if (why) {
    std::fprintf(stderr, "quartole: %s.\n", why);
    return 1;
  }
  set_terminal(&terminal);
  set_termination_handler(terminate_program);
  run_program();
  terminal.present(console_screen());
  terminal.stop();
  return 0;
}

// quartole-csv: Quartole databases to CSV and back, beside the program.
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/coverage.h"
#include "csv/command_line.h"
#include "dbfile/open_files.h"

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

int main(int argc, char** argv) {
  // The terminal's character set for the characters named in messages.
  std::setlocale(LC_CTYPE, "");
  install_signal_handlers();
  // What no command caught (memory gone, say) ends it as a signal would:
  // the file being written beside goes, and one line is said.
  try {
    const CommandLine line = parse_command_line(argc, argv);
    if (!line.command) return line.exit_status;
    return line.command->run(line.options);
  } catch (const std::exception& e) {
    remove_side_files();
    std::fprintf(stderr, "quartole-csv: stopped: %s\n", e.what());
  } catch (...) {
    remove_side_files();
    std::fprintf(stderr, "quartole-csv: stopped: an unknown failure\n");
  }
  return 1;
}

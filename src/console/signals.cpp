/*
 * Turns signals into flags that ordinary code reads later. A handler sets its flag first and then
 * writes a byte to a non-blocking pipe, so a wait watching the read end wakes and finds the flag
 * set. The take_ functions hand a flag over and clear it, while the termination number stays set
 * for safe_point. Crash signals do not wait: their handler runs the restorer and then lets the
 * signal's default action end the process.
 */
#include "console/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace {
volatile sig_atomic_t termination_signal = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t suspend_asked = 0;
volatile sig_atomic_t continued = 0;
int wakeup_pipe[2] = {-1, -1};
void (*termination_handler)(int) = nullptr;
void (*crash_restorer)() = nullptr;

void wake() {
  if (wakeup_pipe[1] >= 0) {
    char b = 0;
    // A full pipe makes this fail without harm: it is readable already, and the flag holds the
    // news.
    ssize_t ignored = write(wakeup_pipe[1], &b, 1);
    (void)ignored;
  }
}

void on_termination(int sig) {
  // The first signal wins: SIGTERM followed by SIGINT is still acted on as SIGTERM.
  if (termination_signal == 0) termination_signal = sig;
  wake();
}

void on_resize(int) {
  resized = 1;
  wake();
}

void on_suspend(int) {
  suspend_asked = 1;
  wake();
}

void on_continue(int) {
  continued = 1;
  wake();
}

void on_crash(int sig) {
  if (crash_restorer) crash_restorer();
  signal(sig, SIG_DFL);
  raise(sig);
}

void set_handler(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}
}  // namespace

void install_signal_handlers() {
  if (wakeup_pipe[0] < 0 && pipe(wakeup_pipe) == 0) {
    for (int fd : wakeup_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  // SA_RESTART: a write in progress (a record, a report line) is carried on.
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) set_handler(sig, on_termination, SA_RESTART);
  set_handler(SIGWINCH, on_resize, SA_RESTART);
  // Broken pipes and full files come back as write errors instead.
  set_handler(SIGPIPE, SIG_IGN, 0);
  set_handler(SIGXFSZ, SIG_IGN, 0);
  // Ctrl-Z and fg, as in less or vim: acted on where the program waits.
  set_handler(SIGTSTP, on_suspend, SA_RESTART);
  set_handler(SIGCONT, on_continue, SA_RESTART);
  // SA_RESETHAND gives a second crash by the same signal its default action instead of this
  // handler again; SA_NODEFER lets the raise in on_crash act at once.
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
    set_handler(sig, on_crash, SA_RESETHAND | SA_NODEFER);
}

void set_termination_handler(void (*handler)(int)) { termination_handler = handler; }
void set_crash_restorer(void (*restorer)()) { crash_restorer = restorer; }

void request_termination(int sig) {
  if (termination_signal == 0) termination_signal = sig;
}

void safe_point() {
  int sig = termination_signal;
  if (sig != 0 && termination_handler) termination_handler(sig);
}

bool termination_pending() { return termination_signal != 0; }

bool take_resize() {
  if (!resized) return false;
  // A resize that comes after this line sets the flag again for the next call.
  resized = 0;
  return true;
}

bool take_suspend() {
  if (!suspend_asked) return false;
  suspend_asked = 0;
  return true;
}

bool take_continued() {
  if (!continued) return false;
  continued = 0;
  return true;
}

void suspend_now() {
  set_handler(SIGTSTP, SIG_DFL, 0);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // Were SIGTSTP blocked, the raise would only leave it pending and the process would run on.
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  set_handler(SIGTSTP, on_suspend, SA_RESTART);
}

int signal_wakeup_fd() { return wakeup_pipe[0]; }

void drain_signal_wakeup() {
  char buffer[64];
  while (wakeup_pipe[0] >= 0 && read(wakeup_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

#include "console/curses_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/descriptors.h"
#include "console/signals.h"
#include "console/size_notice.h"
#include "text/shown.h"

// curses last: its macros (KEY_ENTER, lines, bell, cursor_visible ...) must not
// reach the program's own names above. The wide-character curses: the
// screen's cells are characters of the locale's character set.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace {
constexpr int MESSAGE_PAUSE_MS = 1500;
// Keys kept while the program looks only for Ctrl-C; more wait in the terminal.
constexpr size_t MAX_TYPED_AHEAD = 4096;
constexpr unsigned char CTRL_C = 3;
constexpr unsigned char CTRL_Z = 26;

struct termios original_mode;
bool have_original_mode = false;
// Written from a crash handler, so kept where no allocation is needed.
std::array<char, 256> restore_sequence;
size_t restore_length = 0;

// A string capability of the current terminal, or nullptr where it has
// none (terminfo says so with a null or a -1 pointer).
const char* string_capability(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || reinterpret_cast<intptr_t>(s) == -1) return nullptr;
  return s;
}

void append_restore(const char* capability) {
  const char* s = string_capability(capability);
  if (s == nullptr) return;
  const size_t n = std::strlen(s);
  if (restore_length + n >= restore_sequence.size()) return;
  std::copy_n(s, n, restore_sequence.begin() + static_cast<long>(restore_length));
  restore_length += n;
}

// Runs inside a crash handler: only write() and tcsetattr().
void restore_after_crash() {
  if (restore_length > 0) {
    ssize_t ignored = write(STDOUT_FILENO, restore_sequence.data(), restore_length);
    (void)ignored;
  }
  if (have_original_mode) tcsetattr(STDIN_FILENO, TCSANOW, &original_mode);
}

long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> terminfo_key_strings(const char* term_name) {
  std::vector<std::pair<std::string, std::string>> keys;
  TERMINAL* previous = cur_term;
  if (term_name != nullptr) {
    int error = 0;
    if (setupterm(const_cast<char*>(term_name), STDERR_FILENO, &error) != OK) {
      set_curterm(previous);
      return keys;
    }
  }
  for (int i = 0; i < capability_key_count; i++) {
    const char* s = string_capability(capability_keys[i].capability);
    if (s) keys.emplace_back(capability_keys[i].capability, s);
  }
  if (term_name != nullptr) {
    TERMINAL* loaded = set_curterm(previous);
    if (loaded != previous) del_curterm(loaded);
  }
  return keys;
}

void load_key_decoder(KeyDecoder& decoder, const char* term_name) {
  // Terminfo first: where it and an alternative disagree, terminfo wins.
  auto keys = terminfo_key_strings(term_name);
  for (const auto& [capability, sequence] : keys) {
    for (int i = 0; i < capability_key_count; i++)
      if (capability == capability_keys[i].capability)
        decoder.add(sequence, capability_keys[i].code);
  }
  add_alternative_sequences(decoder);
}

// Why the terminal cannot serve, before anything is changed in it (Invalid,
// the reason a plain sentence); ok when it can.
static Status usable_terminal() {
  auto refused = [](std::string why) { return Status::invalid(std::move(why)); };
  if (!isatty(STDIN_FILENO)) return refused("standard input is not a terminal");
  if (!isatty(STDOUT_FILENO)) return refused("standard output is not a terminal");
  const char* name = getenv("TERM");
  if (name == nullptr || *name == '\0')
    return refused("TERM is not set, so the terminal is not known");
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    if (error != 0) return refused("no terminfo database was found");
    return refused("unknown terminal type '" + escaped(name) + "'");  // as tput and clear say it
  }
  bool addressable = string_capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!addressable) return refused("the terminal named by TERM cannot move its cursor");
  return {};
}

Status CursesTerminal::start() {
  if (Status usable = usable_terminal(); !usable.is_ok()) return usable;
  have_original_mode = tcgetattr(STDIN_FILENO, &original_mode) == 0;
  if (newterm(nullptr, stdout, stdin) == nullptr)
    return Status::invalid("the terminal cannot be set up");
  started_ = true;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);  // the keypad transmit mode, so keys send their terminfo strings
  // No colours of the program's own: the screen is one colour, the
  // terminal's, and the cursor and the user's theme stay as they are.
  restore_length = 0;
  append_restore("rmkx");
  append_restore("sgr0");
  append_restore("cnorm");
  append_restore("clear");
  append_restore("rmcup");
  set_crash_restorer(restore_after_crash);
  load_key_decoder(decoder_, nullptr);
  erase();
  return {};
}

void CursesTerminal::stop() {
  if (!started_) return;
  started_ = false;
  // Nothing of the program is left on a terminal without an alternate
  // screen; one with it shows again what was there before.
  erase();
  move(0, 0);
  refresh();
  curs_set(1);
  // endwin moves the cursor to the last line before it leaves an alternate
  // screen; where there is none that is where the shell would go on. One
  // line high, the screen's last line is its first: the cursor stays at the
  // top left of the cleared screen, and an alternate screen still restores
  // its own.
  resize_term(1, COLS);
  endwin();
  if (have_original_mode) tcsetattr(STDIN_FILENO, TCSANOW, &original_mode);
  set_crash_restorer(nullptr);
}

bool CursesTerminal::fits() const { return LINES >= SCREEN_ROWS && COLS >= SCREEN_COLS; }

void CursesTerminal::handle_resize() {
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resize_term(size.ws_row, size.ws_col);
  erase();
  clearok(curscr, TRUE);
  shown_generation_ = -1;
}

void CursesTerminal::suspend() {
  // The terminal as it was found while the program is stopped; on its
  // return the screen is drawn whole again, at the size it has by then.
  endwin();
  suspend_now();
  take_continued();
  refresh();
  handle_resize();
}

bool CursesTerminal::take_signals() {
  safe_point();
  bool redraw = false;
  if (take_suspend()) {
    suspend();
    redraw = true;
  }
  // Stopped and let go from elsewhere (kill -STOP, then -CONT): the
  // terminal may have been written on meanwhile.
  if (take_continued() || take_resize()) {
    handle_resize();
    redraw = true;
  }
  return redraw;
}

// Waits for input (or only for a signal) up to timeout_ms; acts on signals.
// Returns 1 when input is waiting, 0 otherwise.
int CursesTerminal::wait_readable(int timeout_ms, bool want_input) {
  long deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
  for (;;) {
    if (take_signals() && screen_) present(*screen_);
    struct pollfd fds[2] = {{signal_wakeup_fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    int wait = -1;
    if (deadline >= 0) {
      long left = deadline - now_ms();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    const Result<int> ready = poll_descriptors(fds, want_input ? 2 : 1, wait);
    if (!ready.is_ok()) {
      request_termination(SIGHUP);
      continue;
    }
    const int n = *ready;
    if (n > 0 && (fds[0].revents & POLLIN)) drain_signal_wakeup();
    if (want_input && n > 0 && fds[1].revents) return 1;
    if (n == 0 && (deadline < 0 || now_ms() >= deadline)) return 0;
  }
}

void CursesTerminal::wait_until_fits() {
  while (!fits()) {
    erase();
    const char* tmux = std::getenv("TMUX");
    const std::vector<std::string> notice = size_notice(COLS, LINES, tmux && *tmux);
    for (size_t row = 0; row < notice.size(); row++)
      mvaddstr(static_cast<int>(row), 0, notice[row].c_str());
    refresh();
    // The screen under the notice is hidden: keys typed meanwhile would
    // land where the user cannot see, so each is refused with a bell.
    for (;;) {
      if (take_signals()) break;
      struct pollfd fds[2] = {{signal_wakeup_fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      if (Result<int> ready = poll_descriptors(fds, 2, 1000); !ready.is_ok() || *ready == 0)
        continue;
      if (fds[0].revents & POLLIN) drain_signal_wakeup();
      if (fds[1].revents) {
        char typed[64];
        const Result<long> n = read_descriptor(STDIN_FILENO, typed, sizeof typed);
        if (!n.is_ok() || *n == 0) {
          request_termination(SIGHUP);  // the terminal went away
          continue;
        }
        // Ctrl-C leaves, as the notice says: the program ends as an
        // interrupt from outside ends it (terminal restored, status 130).
        if (*n == READ_AGAIN) continue;
        if (std::memchr(typed, CTRL_C, static_cast<size_t>(*n)) != nullptr) {
          request_termination(SIGINT);
          continue;
        }
        if (std::memchr(typed, CTRL_Z, static_cast<size_t>(*n)) != nullptr) {
          suspend();
          break;
        }
        beep();
        refresh();
      }
    }
  }
}

void CursesTerminal::draw(const Screen& screen) {
  for (int r = 0; r < SCREEN_ROWS; r++) {
    wchar_t row[SCREEN_COLS + 1];
    for (int c = 0; c < SCREEN_COLS; c++) row[c] = static_cast<wchar_t>(screen.cells[r][c]);
    row[SCREEN_COLS] = L'\0';
    mvaddnwstr(r, 0, row, SCREEN_COLS);
  }
  move(screen.row, screen.col);
  curs_set(screen.cursor_shown ? 1 : 0);
  if (screen.bells != shown_bells_) beep();
  shown_bells_ = screen.bells;
  shown_generation_ = screen.generation;
  refresh();
}

void CursesTerminal::present(const Screen& screen) {
  screen_ = &screen;
  if (!fits()) wait_until_fits();
  if (screen.generation == shown_generation_ && screen.bells == shown_bells_) return;
  draw(screen);
}

int CursesTerminal::next_byte(int timeout_ms) {
  if (!typed_.empty()) {
    const unsigned char b = typed_.front();
    typed_.pop_front();
    return b;
  }
  for (;;) {
    if (!wait_readable(timeout_ms, true)) return KeyDecoder::NO_KEY;
    unsigned char b;
    const Result<long> n = read_descriptor(STDIN_FILENO, &b, 1);
    // Ctrl-C ends the program at any key, as an interrupt from outside
    // does, in raw mode too: keys are read only between writes, so a
    // record write or a sort exchange begun has completed.
    if (n.is_ok() && *n == 1 && b == CTRL_C) {
      request_termination(SIGINT);
      safe_point();
      continue;
    }
    // Ctrl-Z, which raw mode gives as a byte, suspends the program as the
    // terminal's own would; fg brings it back as it was.
    if (n.is_ok() && *n == 1 && b == CTRL_Z) {
      suspend();
      if (screen_) present(*screen_);
      continue;
    }
    if (n.is_ok() && *n == 1) return b;
    if (n.is_ok() && *n == READ_AGAIN) continue;
    // The terminal went away: leave as if it had hung up.
    request_termination(SIGHUP);
    safe_point();
    return KeyDecoder::END_OF_INPUT;
  }
}

bool CursesTerminal::interrupt_typed() {
  struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
  while (typed_.size() < MAX_TYPED_AHEAD) {
    const Result<int> ready = poll_descriptors(&fd, 1, 0);
    if (!ready.is_ok() || *ready == 0) break;
    unsigned char b;
    const Result<long> n = read_descriptor(STDIN_FILENO, &b, 1);
    if (!n.is_ok() || *n == 0) {
      request_termination(SIGHUP);  // the terminal went away
      return true;
    }
    if (*n != 1) break;
    if (b == CTRL_C) {
      request_termination(SIGINT);
      return true;
    }
    typed_.push_back(b);
  }
  return false;
}

int CursesTerminal::wait_key() {
  for (;;) {
    int key = decoder_.decode(*this, -1);
    if (key > 0) return key;
  }
}

int CursesTerminal::poll_key() {
  int key = decoder_.decode(*this, 0);
  return key > 0 ? key : 0;
}

void CursesTerminal::pause() {
  if (screen_) present(*screen_);
  // Keys typed meanwhile are kept for the screen after it; Ctrl-C ends the
  // program at once, as it does at any key.
  const long deadline = now_ms() + MESSAGE_PAUSE_MS;
  for (long left = MESSAGE_PAUSE_MS; left > 0; left = deadline - now_ms()) {
    if (!wait_readable(static_cast<int>(left), typed_.size() < MAX_TYPED_AHEAD)) break;
    if (interrupt_typed()) safe_point();
  }
}

// The real terminal: presents the screen model through ncurses and reads keys
// from standard input through the key decoder. The only user of curses.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "console/key_decoder.h"
#include "console/terminal.h"

class CursesTerminal : public Terminal, private ByteSource {
 public:
  // Puts the terminal into the program's mode; Invalid, saying why it
  // cannot (a plain sentence for standard error), the terminal then
  // untouched.
  Status start();
  // Gives the terminal back as it was found. Safe to call twice.
  void stop();

  void present(const Screen& screen) override;
  int wait_key() override;
  int poll_key() override;
  void pause() override;
  bool interrupt_typed() override;

 private:
  int next_byte(int timeout_ms) override;
  bool fits() const;
  void handle_resize();
  // Ctrl-Z: the terminal given back, the process stopped, taken again.
  void suspend();
  // Acts on the signals that came: a termination, Ctrl-Z, fg, a new size.
  // True where the screen is to be drawn again.
  bool take_signals();
  void wait_until_fits();
  void draw(const Screen& screen);
  int wait_readable(int timeout_ms, bool want_input);

  KeyDecoder decoder_;
  // Bytes read while the program looked only for Ctrl-C, for the keys.
  std::deque<unsigned char> typed_;
  const Screen* screen_ = nullptr;
  long shown_generation_ = -1;
  long shown_bells_ = 0;
  bool started_ = false;
};

// The key strings of a terminfo entry (nullptr: the current terminal), as
// capability name and sequence, for the capabilities of capability_keys.
std::vector<std::pair<std::string, std::string>> terminfo_key_strings(const char* term_name);

// A decoder loaded with the terminfo entry's keys and the alternatives.
void load_key_decoder(KeyDecoder& decoder, const char* term_name);

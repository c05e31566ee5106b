// Signals. Handlers only record what came; the program acts on a termination
// signal at its safe points (key waits, polls, pauses, between sort exchanges),
// so a record write or an exchange that has begun always completes first.
#pragma once

// Installs the handlers; call before the terminal is set up, so that the
// curses library does not put its own in place.
void install_signal_handlers();

// What to do at a safe point once SIGTERM, SIGHUP, SIGQUIT or SIGINT came:
// close the files, restore the terminal and exit with 128 + signal.
void set_termination_handler(void (*handler)(int signal_number));
// Restores the terminal from a crash handler; must be async-signal-safe.
void set_crash_restorer(void (*restorer)());

// Asks for termination as if the signal had come (the terminal went away).
void request_termination(int signal_number);
// Acts on a pending termination signal; returns when there is none.
void safe_point();
// Whether a termination signal waits to be acted on at the next safe point.
bool termination_pending();

// True once after each change of the terminal's size.
bool take_resize();
// True once after each SIGTSTP (Ctrl-Z), and after each SIGCONT (fg, or
// one from elsewhere after a stop).
bool take_suspend();
bool take_continued();
// Stops the process as SIGTSTP's own action does, and returns once it goes
// on; the terminal is the caller's to give back first and take again after.
void suspend_now();
// Becomes readable when a signal arrives, so waits can watch it.
int signal_wakeup_fd();
void drain_signal_wakeup();

// Text from files as a message on a terminal shows it: nothing in it may act
// on the terminal.
#pragma once

#include <string>

// The character in the locale's character set where it has it and it is
// printable; else as U+XXXX.
std::string shown_in_locale(char32_t c);

// Text from files as a message on a terminal shows it: nothing in it may act
// on the terminal.
#pragma once

#include <string>
#include <string_view>

// The character in the locale's character set where it has it and it is
// printable; else as U+XXXX.
std::string shown_in_locale(char32_t c);

// Bytes from a file as a message shows them: the printable characters of
// the locale's character set that take room as they are, every other byte
// (control bytes, ESC among them) as \xNN, a backslash as \\.
std::string escaped(std::string_view bytes);

// Text for a terminal, in place: every control a terminal would act on
// becomes '?': C0 but TAB, DEL, and in UTF-8 text the C1 controls too.
void controls_as_question_marks(std::string& text, bool utf8);

// "1 value", "2 values": the count with its noun, plural where it must be.
std::string counted(long n, const std::string& noun);

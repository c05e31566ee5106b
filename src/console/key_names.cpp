// Which terminfo capability is which key of the program, and the sequences
// that terminals send for these keys whatever their terminfo entry says.
#include "console/key_decoder.h"
#include "console/keys.h"

// External linkage comes from the extern declaration in the header included above; a const array
// at namespace scope would otherwise be private to this file. F11 and F12 have no row here, so
// their codes come only from the Sun sequences below.
const CapabilityKey capability_keys[] = {
    {"kcuu1", KEY_UP},         {"kcud1", KEY_DOWN},      {"kcub1", KEY_LEFT}, {"kcuf1", KEY_RIGHT},
    {"kbs", KEY_BACKSPACE},    {"kent", KEY_ENTER},      {"kf1", KEY_F1},     {"kf2", KEY_F2},
    {"kf3", KEY_F3},           {"kf4", KEY_F4},          {"kf5", KEY_F5},     {"kf6", KEY_F6},
    {"kf7", KEY_F7},           {"kf8", KEY_F8},          {"kf9", KEY_F9},     {"kf10", KEY_F10},
    {"khome", KEY_HOME},       {"kend", KEY_END},        {"kpp", KEY_PGUP},   {"knp", KEY_PGDN},
    {"kHOM5", KEY_CTRL_HOME},  {"kEND5", KEY_CTRL_END},  {"kich1", KEY_INS},  {"kdch1", KEY_DEL},
    {"kRIT5", KEY_CTRL_RIGHT}, {"kLFT5", KEY_CTRL_LEFT},
};
// Needed beside the array because other files see it declared without a bound, where sizeof cannot
// be applied.
const int capability_key_count = sizeof capability_keys / sizeof capability_keys[0];

namespace {
// Several rows may share a code, as F1 does for ESC O P, ESC [ 1 1 ~ and ESC [ [ A, but a sequence
// stands in the table once.
struct Alternative {
  const char* sequence;
  int code;
};

// Case matters: ESC O D is Left, ESC O d is Ctrl-Left. In a new row, \x swallows every hex digit
// that follows it; [ and O are none, so the escape ends where it should.
const Alternative alternatives[] = {
    // Arrows in both cursor-key modes.
    {"\x1b[A", KEY_UP},
    {"\x1b[B", KEY_DOWN},
    {"\x1b[D", KEY_LEFT},
    {"\x1b[C", KEY_RIGHT},
    {"\x1bOA", KEY_UP},
    {"\x1bOB", KEY_DOWN},
    {"\x1bOD", KEY_LEFT},
    {"\x1bOC", KEY_RIGHT},
    // Function keys: VT100 keypad, old xterm and rxvt, the Linux console.
    {"\x1bOP", KEY_F1},
    {"\x1bOQ", KEY_F2},
    {"\x1bOR", KEY_F3},
    {"\x1bOS", KEY_F4},
    {"\x1b[11~", KEY_F1},
    {"\x1b[12~", KEY_F2},
    {"\x1b[13~", KEY_F3},
    {"\x1b[14~", KEY_F4},
    {"\x1b[15~", KEY_F5},
    {"\x1b[17~", KEY_F6},
    {"\x1b[18~", KEY_F7},
    {"\x1b[19~", KEY_F8},
    {"\x1b[20~", KEY_F9},
    {"\x1b[21~", KEY_F10},
    {"\x1b[[A", KEY_F1},
    {"\x1b[[B", KEY_F2},
    {"\x1b[[C", KEY_F3},
    {"\x1b[[D", KEY_F4},
    {"\x1b[[E", KEY_F5},
    // Editing keys.
    {"\x1b[1~", KEY_HOME},
    {"\x1b[4~", KEY_END},
    {"\x1b[7~", KEY_HOME},
    {"\x1b[8~", KEY_END},
    {"\x1b[H", KEY_HOME},
    {"\x1b[F", KEY_END},
    {"\x1bOH", KEY_HOME},
    {"\x1bOF", KEY_END},
    {"\x1b[2~", KEY_INS},
    {"\x1b[3~", KEY_DEL},
    {"\x1b[5~", KEY_PGUP},
    {"\x1b[6~", KEY_PGDN},
    {"\x1b[1;5H", KEY_CTRL_HOME},
    {"\x1b[1;5F", KEY_CTRL_END},
    {"\x1b[7^", KEY_CTRL_HOME},
    {"\x1b[8^", KEY_CTRL_END},
    {"\x1b[1;5C", KEY_CTRL_RIGHT},
    {"\x1b[1;5D", KEY_CTRL_LEFT},
    {"\x1bOc", KEY_CTRL_RIGHT},
    {"\x1bOd", KEY_CTRL_LEFT},
    // xterm with Sun function keys (xterm -sf).
    {"\x1b[224z", KEY_F1},
    {"\x1b[225z", KEY_F2},
    {"\x1b[226z", KEY_F3},
    {"\x1b[227z", KEY_F4},
    {"\x1b[228z", KEY_F5},
    {"\x1b[229z", KEY_F6},
    {"\x1b[230z", KEY_F7},
    {"\x1b[231z", KEY_F8},
    {"\x1b[232z", KEY_F9},
    {"\x1b[233z", KEY_F10},
    {"\x1b[192z", KEY_F11},
    {"\x1b[193z", KEY_F12},
    {"\x1b[214z", KEY_HOME},
    {"\x1b[220z", KEY_END},
    {"\x1b[2z", KEY_INS},
    {"\x1b[3z", KEY_DEL},
    {"\x1b[216z", KEY_PGUP},
    {"\x1b[222z", KEY_PGDN},
    // Keypad Enter.
    {"\x1bOM", KEY_ENTER},
};
}  // namespace

// KeyDecoder::add keeps a sequence's first code, so the order of calls settles conflicts: run
// after the terminfo sequences are in, this only fills gaps; run before them, its codes win.
void add_alternative_sequences(KeyDecoder& decoder) {
  for (const Alternative& a : alternatives) decoder.add(a.sequence, a.code);
}

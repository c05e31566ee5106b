// Key codes of read_key. Ordinary keys yield their character (ASCII as
// itself, anything beyond as a character key); the cursor and function keys
// yield these codes, none of which lies in the printable range.
// Never include this file next to curses.h: the names clash with its macros.
#pragma once

constexpr int KEY_ENTER = 13;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_UP = 0x1E;
constexpr int KEY_DOWN = 0x1F;
constexpr int KEY_LEFT = 0x1D;
constexpr int KEY_RIGHT = 0x1C;
constexpr int KEY_HOME = 0xC8;
constexpr int KEY_END = 0xC9;
constexpr int KEY_PGUP = 0xCA;
constexpr int KEY_PGDN = 0xCB;
constexpr int KEY_CTRL_HOME = 0xCC;
constexpr int KEY_CTRL_END = 0xCD;
constexpr int KEY_INS = 0xCE;
constexpr int KEY_DEL = 0xCF;
constexpr int KEY_CTRL_RIGHT = 0xD0;
constexpr int KEY_CTRL_LEFT = 0xD1;
constexpr int KEY_F1 = 0xD2;
constexpr int KEY_F2 = 0xD3;
constexpr int KEY_F3 = 0xD4;
constexpr int KEY_F4 = 0xD5;
constexpr int KEY_F5 = 0xD6;
constexpr int KEY_F6 = 0xD7;
constexpr int KEY_F7 = 0xD8;
constexpr int KEY_F8 = 0xD9;
constexpr int KEY_F9 = 0xDA;
constexpr int KEY_F10 = 0xDB;
constexpr int KEY_F11 = 0xDC;
constexpr int KEY_F12 = 0xDD;
constexpr int KEY_UNKNOWN = 0xFF;

// A typed character beyond ASCII: its code point with this bit set, so that
// no character's code is a named key's (È is U+00C8, and 0xC8 is KEY_HOME).
constexpr int KEY_CHARACTER = 0x1000000;
constexpr int character_key(char32_t c) { return KEY_CHARACTER | static_cast<int>(c); }
constexpr bool is_character_key(int key) { return (key & KEY_CHARACTER) != 0; }
constexpr char32_t key_character(int key) { return static_cast<char32_t>(key & ~KEY_CHARACTER); }

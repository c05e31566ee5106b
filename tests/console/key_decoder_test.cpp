#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "console/curses_terminal.h"
#include "console/keys.h"
#include "support/test_support.h"

namespace {
// Bytes as a terminal would send them; empty means the wait timed out.
class Bytes : public ByteSource {
 public:
  explicit Bytes(const std::string& s) : bytes_(s.begin(), s.end()) {}
  int next_byte(int) override {
    if (bytes_.empty()) return KeyDecoder::NO_KEY;
    int b = static_cast<unsigned char>(bytes_.front());
    bytes_.pop_front();
    return b;
  }

 private:
  std::deque<char> bytes_;
};

std::vector<int> decode_all(const char* term, const std::string& input) {
  KeyDecoder decoder;
  load_key_decoder(decoder, term);
  Bytes bytes(input);
  std::vector<int> keys;
  for (int key; (key = decoder.decode(bytes, 0)) != KeyDecoder::NO_KEY;) keys.push_back(key);
  return keys;
}

int code_of(const char* capability) {
  for (int i = 0; i < capability_key_count; i++)
    if (std::string(capability) == capability_keys[i].capability) return capability_keys[i].code;
  return -1;
}
}  // namespace

// Every key string of these terminfo entries decodes to its key, read from
// the machine's terminfo rather than written into the test.
TEST(KeyDecoder, TerminfoEntries) {
  const char* terms[] = {"xterm",         "xterm-256color", "screen",       "screen-256color",
                         "tmux-256color", "linux",          "rxvt-unicode", "vt220"};
  int checked = 0;
  for (const char* term : terms) {
    auto keys = terminfo_key_strings(term);
    if (keys.empty()) continue;  // an entry this machine lacks
    checked++;
    bool have[7] = {};
    for (const auto& [capability, sequence] : keys) {
      int want = code_of(capability.c_str());
      // Where two capabilities share a string the first one wins; skip those.
      int first = -1;
      for (const auto& [c2, s2] : keys)
        if (s2 == sequence) {
          first = code_of(c2.c_str());
          break;
        }
      if (first != want) continue;
      EXPECT_EQ(decode_all(term, sequence), std::vector<int>{want}) << term << " " << capability;
      if (capability == "kf1") have[0] = true;
      if (capability == "kf2") have[1] = true;
      if (capability == "kcuu1") have[2] = true;
      if (capability == "kcub1") have[3] = true;
      if (capability == "kbs") have[4] = true;
      if (capability == "kcud1") have[5] = true;
      if (capability == "kcuf1") have[6] = true;
    }
    for (bool h : have) EXPECT_TRUE(h) << term;
    EXPECT_EQ(decode_all(term, "\r"), std::vector<int>{KEY_ENTER}) << term;
  }
  EXPECT_GE(checked, 2);
}

TEST(KeyDecoder, PlainBytes) {
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"\r\n", {KEY_ENTER, KEY_ENTER}},
      {"\b\x7f", {KEY_BACKSPACE, KEY_BACKSPACE}},
      {"aZ 9~", {'a', 'Z', ' ', '9', '~'}},
      {"\x1c\x1d\x1e\x1f", {KEY_UNKNOWN, KEY_UNKNOWN, KEY_UNKNOWN, KEY_UNKNOWN}},
      {std::string(1, '\0'), {KEY_UNKNOWN}},
      {"\x03\x09", {3, 9}},
      // In the C locale no byte from 128 up is a character.
      {"\xd2\x92", {KEY_UNKNOWN, KEY_UNKNOWN}},
      {"\xc3\xa9x", {KEY_UNKNOWN, KEY_UNKNOWN, 'x'}},
      {"\xff", {KEY_UNKNOWN}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_all("xterm", c.bytes), c.keys) << c.bytes;
}

// On a UTF-8 terminal a character of two, three or four bytes is one key,
// whose code is no named key's; a sequence that is invalid is the unknown
// key, and the byte that broke it begins the next key.
TEST(KeyDecoder, CharactersOfAUtf8Terminal) {
  InLocale utf8("C.UTF-8");
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"\xc3\xa9", {character_key(U'é')}},
      {"\xc3\x88", {character_key(U'È')}},  // U+00C8, not KEY_HOME
      {"\xd2\x92", {character_key(U'Ғ')}},  // U+0492, not F1
      {"\xe2\x82\xac", {character_key(U'€')}},
      {"\xf0\x9f\x98\x80", {character_key(U'\U0001F600')}},
      {"M\xc3\xbcller", {'M', character_key(U'ü'), 'l', 'l', 'e', 'r'}},
      {"\xff", {KEY_UNKNOWN}},
      {"\x80", {KEY_UNKNOWN}},
      {"\xc3x", {KEY_UNKNOWN, 'x'}},
      {"\xe2\x82x", {KEY_UNKNOWN, 'x'}},
      {"\xc3\x1b[A", {KEY_UNKNOWN, KEY_UP}},
      {"\x1b\xc3\xa9", {KEY_UNKNOWN, character_key(U'é')}},  // Esc, then é
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_all("xterm", c.bytes), c.keys) << c.bytes;
    for (int key : decode_all("xterm", c.bytes))
      EXPECT_TRUE(key < 0x100 || is_character_key(key)) << key;
  }
  EXPECT_NE(character_key(U'È'), KEY_HOME);
  EXPECT_NE(character_key(U'ÿ'), KEY_UNKNOWN);
}

TEST(KeyDecoder, AlternativeSequences) {
  struct Case {
    const char* bytes;
    int key;
  } cases[] = {
      {"\x1b[11~", KEY_F1},
      {"\x1b[12~", KEY_F2},
      {"\x1b[13~", KEY_F3},
      {"\x1b[14~", KEY_F4},
      {"\x1bOP", KEY_F1},
      {"\x1bOQ", KEY_F2},
      {"\x1bOR", KEY_F3},
      {"\x1bOS", KEY_F4},
      {"\x1b[[A", KEY_F1},
      {"\x1b[[B", KEY_F2},
      {"\x1b[[C", KEY_F3},
      {"\x1b[[D", KEY_F4},
      {"\x1b[[E", KEY_F5},
      {"\x1b[1~", KEY_HOME},
      {"\x1b[4~", KEY_END},
      {"\x1b[H", KEY_HOME},
      {"\x1b[F", KEY_END},
      {"\x1b[A", KEY_UP},
      {"\x1bOA", KEY_UP},
      {"\x1b[D", KEY_LEFT},
      {"\x1b[C", KEY_RIGHT},
      {"\x1b[B", KEY_DOWN},
      {"\x1bOM", KEY_ENTER},
      {"\x1b[21~", KEY_F10},
      {"\x1b[1;5C", KEY_CTRL_RIGHT},
      {"\x1b[1;5D", KEY_CTRL_LEFT},
      {"\x1b[2~", KEY_INS},
      {"\x1b[3~", KEY_DEL},
      {"\x1b[5~", KEY_PGUP},
      {"\x1b[6~", KEY_PGDN},
      // xterm -sf: Sun function keys.
      {"\x1b[224z", KEY_F1},
      {"\x1b[225z", KEY_F2},
      {"\x1b[233z", KEY_F10},
      {"\x1b[192z", KEY_F11},
      {"\x1b[193z", KEY_F12},
      {"\x1b[214z", KEY_HOME},
      {"\x1b[220z", KEY_END},
      {"\x1b[2z", KEY_INS},
      {"\x1b[3z", KEY_DEL},
      {"\x1b[216z", KEY_PGUP},
      {"\x1b[222z", KEY_PGDN},
  };
  for (const char* term : {"xterm", "linux"})
    for (const Case& c : cases)
      EXPECT_EQ(decode_all(term, c.bytes), std::vector<int>{c.key}) << term << " " << c.bytes + 1;
}

TEST(KeyDecoder, UnknownEscapeSequencesAreReadWhole) {
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"\x1b[15;2~a", {KEY_UNKNOWN, 'a'}},  // shifted F5
      {"\x1b[99~x", {KEY_UNKNOWN, 'x'}},
      {"\x1b[1;3A", {KEY_UNKNOWN}},   // Alt-Up
      {"\x1bx", {KEY_UNKNOWN, 'x'}},  // Esc, then x: the letter is kept
      {"\x1b", {KEY_UNKNOWN}},        // a lone Esc, after the delay
      {"\x1b\x1b[A", {KEY_UNKNOWN, KEY_UP}},
      {"\x1b\r", {KEY_UNKNOWN, KEY_ENTER}},
      {"\x1bO2", {KEY_UNKNOWN}},  // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(decode_all("xterm", c.bytes), c.keys) << c.bytes.substr(1);
}

namespace {
// Bytes that arrive at given moments, on a clock of its own: a wait that
// ends before the next byte's moment times out.
class TimedBytes : public ByteSource {
 public:
  void at(long ms, const std::string& bytes) {
    for (char b : bytes) arrivals_.push_back({ms, static_cast<unsigned char>(b)});
  }
  int next_byte(int timeout_ms) override {
    if (arrivals_.empty()) return KeyDecoder::NO_KEY;
    auto [when, b] = arrivals_.front();
    if (timeout_ms >= 0 && when > now_ + timeout_ms) {
      now_ += timeout_ms;
      return KeyDecoder::NO_KEY;
    }
    now_ = std::max(now_, when);
    arrivals_.pop_front();
    return b;
  }

 private:
  std::deque<std::pair<long, int>> arrivals_;
  long now_ = 0;
};
}  // namespace

// Esc and what follows it, quick and slow: a sequence only when its next
// byte comes within the Esc delay (80 ms) and is [ or O; a letter after Esc
// is Esc and the letter, however soon it comes.
TEST(KeyDecoder, EscapeDelay) {
  struct Case {
    const char* what;
    long gap;  // ms between Esc and the rest
    std::string rest;
    std::vector<int> keys;
  } cases[] = {
      {"up, 49 ms", 49, "[A", {KEY_UP}},
      {"up, 81 ms", 81, "[A", {KEY_UNKNOWN, '[', 'A'}},
      {"F1, 49 ms", 49, "OP", {KEY_F1}},
      {"F1, 81 ms", 81, "OP", {KEY_UNKNOWN, 'O', 'P'}},
      {"Esc b quickly", 1, "b", {KEY_UNKNOWN, 'b'}},
      {"Esc b joined late", 250, "b", {KEY_UNKNOWN, 'b'}},
      {"Esc Enter", 5, "\r", {KEY_UNKNOWN, KEY_ENTER}},
  };
  InLocale utf8("C.UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder decoder;
    load_key_decoder(decoder, "xterm");
    TimedBytes bytes;
    bytes.at(0, "\x1b");
    bytes.at(c.gap, c.rest);
    std::vector<int> keys;
    for (int key; (key = decoder.decode(bytes, 1000)) != KeyDecoder::NO_KEY;) keys.push_back(key);
    EXPECT_EQ(keys, c.keys);
  }
}

// A character begun and not finished within the Esc delay is the unknown
// key; its late tail is one too. In time, it is the character.
TEST(KeyDecoder, UnfinishedCharacterEndsWithTheEscDelay) {
  InLocale utf8("C.UTF-8");
  for (long gap : {49L, 81L}) {
    SCOPED_TRACE(gap);
    KeyDecoder decoder;
    TimedBytes bytes;
    bytes.at(0, "\xc3");
    bytes.at(gap, "\xa9");
    std::vector<int> keys;
    for (int key; (key = decoder.decode(bytes, 1000)) != KeyDecoder::NO_KEY;) keys.push_back(key);
    const std::vector<int> want = gap < 80 ? std::vector<int>{character_key(U'é')}
                                           : std::vector<int>{KEY_UNKNOWN, KEY_UNKNOWN};
    EXPECT_EQ(keys, want);
  }
}

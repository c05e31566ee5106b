// Turns the bytes a terminal sends into the program's key codes, without
// touching the terminal itself. Known escape sequences come from terminfo and
// from the alternatives terminals commonly send; any other sequence begun by
// ESC [ or ESC O is read whole and yields the unknown key, so no tail of it
// reaches a field. Esc before anything else is Esc (the unknown key), and
// then that key. Bytes from 128 up are read as characters of the terminal's
// character set, the locale's.
#pragma once

#include <deque>
#include <map>
#include <string>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte (0..255); -1 when none came within timeout_ms (a negative
  // timeout waits for ever); -2 at the end of input.
  virtual int next_byte(int timeout_ms) = 0;
};

class KeyDecoder {
 public:
  static constexpr int ESCAPE_DELAY_MS = 80;
  static constexpr int NO_KEY = -1;
  static constexpr int END_OF_INPUT = -2;

  // Adds a sequence; a sequence already known keeps its first code.
  void add(const std::string& sequence, int code);
  // Decodes one key. first_timeout_ms as for next_byte. Returns the key code,
  // NO_KEY or END_OF_INPUT.
  int decode(ByteSource& in, int first_timeout_ms);

 private:
  int take(ByteSource& in, int timeout_ms);
  int decode_escape(ByteSource& in);
  int decode_character(ByteSource& in, int first);
  int lookup(const std::string& sequence) const;

  std::map<std::string, int> sequences_;
  std::deque<int> pending_;
};

// The terminfo key capabilities the program understands, with their codes.
struct CapabilityKey {
  const char* capability;
  int code;
};
extern const CapabilityKey capability_keys[];
extern const int capability_key_count;

// Adds the sequences terminals send for keys whatever their terminfo says.
void add_alternative_sequences(KeyDecoder& decoder);

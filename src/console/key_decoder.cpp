#include "console/key_decoder.h"

#include <climits>
#include <cwchar>

#include "console/keys.h"

void KeyDecoder::add(const std::string& sequence, int code) {
  if (!sequence.empty()) sequences_.emplace(sequence, code);
}

int KeyDecoder::take(ByteSource& in, int timeout_ms) {
  if (!pending_.empty()) {
    int b = pending_.front();
    pending_.pop_front();
    return b;
  }
  return in.next_byte(timeout_ms);
}

int KeyDecoder::lookup(const std::string& sequence) const {
  auto it = sequences_.find(sequence);
  return it == sequences_.end() ? KEY_UNKNOWN : it->second;
}

// A character of the terminal's character set (the locale's) begun by the
// byte: a character key, or the unknown key for a sequence that is invalid
// or left unfinished for the Esc delay. A byte that breaks a sequence is
// kept for the next key.
int KeyDecoder::decode_character(ByteSource& in, int first) {
  std::mbstate_t state{};
  char byte = static_cast<char>(first);
  for (int n = 0; n < MB_LEN_MAX; n++) {
    wchar_t wc = 0;
    const size_t got = std::mbrtowc(&wc, &byte, 1, &state);
    if (got == static_cast<size_t>(-2)) {
      int next = take(in, ESCAPE_DELAY_MS);
      if (next < 0) return KEY_UNKNOWN;
      byte = static_cast<char>(next);
      continue;
    }
    if (got == static_cast<size_t>(-1)) {
      if (n > 0) pending_.push_back(static_cast<unsigned char>(byte));
      return KEY_UNKNOWN;
    }
    return wc < 0x80 ? KEY_UNKNOWN : character_key(static_cast<char32_t>(wc));
  }
  return KEY_UNKNOWN;
}

int KeyDecoder::decode(ByteSource& in, int first_timeout_ms) {
  int b = take(in, first_timeout_ms);
  if (b < 0) return b;
  if (b == 27) return decode_escape(in);
  if (b == '\r' || b == '\n') return KEY_ENTER;
  if (b == 8 || b == 127) return KEY_BACKSPACE;
  if (b >= 0x80) return decode_character(in, b);
  // 28..31 are the arrow codes and 0 means "no key": typed, they are neither.
  if (b == 0 || (b >= 28 && b <= 31)) return KEY_UNKNOWN;
  return b;
}

static bool is_final_byte(int c) { return (c >= 0x40 && c <= 0x7E) || c == '$'; }

int KeyDecoder::decode_escape(ByteSource& in) {
  std::string seq(1, '\x1b');
  int c = take(in, ESCAPE_DELAY_MS);
  if (c < 0) return KEY_UNKNOWN;  // a lone Esc
  if (c == 27 || c < 0x20 || c > 0x7E) {
    pending_.push_back(c);  // Esc, then a key of its own
    return KEY_UNKNOWN;
  }
  seq.push_back(static_cast<char>(c));
  if (c != '[' && c != 'O') {
    // Esc and then a key, unless the two are a key of their own: a letter
    // typed after Esc (or joined to it by tmux or screen) is never lost.
    int known = lookup(seq);
    if (known != KEY_UNKNOWN) return known;
    pending_.push_back(c);
    return KEY_UNKNOWN;
  }
  bool csi = c == '[';
  for (int parts = 0; seq.size() < 24; parts++) {
    c = take(in, ESCAPE_DELAY_MS);
    if (c < 0) break;
    if (c < 0x20 || c > 0x7E) {
      pending_.push_back(c);
      break;
    }
    seq.push_back(static_cast<char>(c));
    if (csi && parts == 0 && c == '[') continue;  // the console's ESC [ [ A
    if (csi ? is_final_byte(c) : !(c >= 0x30 && c <= 0x3F)) break;
  }
  return lookup(seq);
}

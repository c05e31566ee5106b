#include "console/key_decoder.h"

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

// Bytes that follow a UTF-8 lead byte; the character is one unknown key.
static int utf8_tail_length(int b) {
  if (b >= 0xC2 && b <= 0xDF) return 1;
  if (b >= 0xE0 && b <= 0xEF) return 2;
  if (b >= 0xF0 && b <= 0xF4) return 3;
  return 0;
}

int KeyDecoder::decode(ByteSource& in, int first_timeout_ms) {
  int b = take(in, first_timeout_ms);
  if (b < 0) return b;
  if (b == 27) return decode_escape(in);
  if (b == '\r' || b == '\n') return KEY_ENTER;
  if (b == 8 || b == 127) return KEY_BACKSPACE;
  if (b >= 0x80) {
    for (int n = utf8_tail_length(b); n > 0; n--) {
      int c = take(in, ESCAPE_DELAY_MS);
      if (c < 0) break;
      if ((c & 0xC0) != 0x80) {
        pending_.push_back(c);
        break;
      }
    }
    return KEY_UNKNOWN;
  }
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

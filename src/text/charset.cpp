/*
 * Converts text between Unicode characters and a named character set through a pair of iconv
 * descriptors, with UTF-32 bytes as the form in between. A set is had from named(), which opens
 * both directions and refuses it if either fails. Encoding lays one character out as four bytes
 * and converts them; decoding converts the bytes and then puts the characters together from groups
 * of four. Copies of a set share the descriptors, which hold conversion state, so two threads must
 * not convert through them at once.
 */
#include "text/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "text/shown.h"

namespace {
// One way of one iconv descriptor, closed on every way out.
class Converter {
 public:
  Converter(const char* to, const char* from)
      : cd_(iconv_open(to, from)), open_error_(ok() ? 0 : errno) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would close the same descriptor a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // iconv_open fails with (iconv_t) -1.
  bool ok() const { return reinterpret_cast<intptr_t>(cd_) != -1; }
  // Why iconv_open failed: EINVAL for a conversion it does not know, else
  // the system's reason (memory running out, say).
  int open_error() const { return open_error_; }

  enum class Converted { Done, Invalid, Unfinished };
  // Converts all the input, appending to out. iconv tells an invalid byte
  // (EILSEQ) from an unfinished character (EINVAL) only by errno: read here,
  // in the one place that converts. *consumed: the input taken.
  Converted convert(std::string_view in, std::string* out, size_t* consumed) const {
    // Puts the descriptor back in its initial shift state, which a conversion that broke off may
    // have left changed.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in_at = const_cast<char*>(in.data());
    size_t in_left = in.size();
    Converted result = Converted::Done;
    while (in_left > 0) {
      char buffer[256];
      char* out_at = buffer;
      size_t out_left = sizeof buffer;
      size_t done = iconv(cd_, &in_at, &in_left, &out_at, &out_left);
      out->append(buffer, sizeof buffer - out_left);
      if (done != static_cast<size_t>(-1)) continue;
      // The buffer was full, not the input bad: 100 characters decoded make 400 bytes, so 256 are
      // appended first and the next round goes on from in_at.
      if (errno == E2BIG) continue;
      result = errno == EINVAL ? Converted::Unfinished : Converted::Invalid;
      break;
    }
    // A set with shift states may need closing bytes to return to its initial state; they are
    // asked for only once all the input went through.
    if (result == Converted::Done) {
      char buffer[64];
      char* out_at = buffer;
      size_t out_left = sizeof buffer;
      iconv(cd_, nullptr, nullptr, &out_at, &out_left);
      out->append(buffer, sizeof buffer - out_left);
    }
    *consumed = in.size() - in_left;
    return result;
  }

 private:
  // Stays before open_error_: members are initialised in this order, and ok() reads cd_.
  iconv_t cd_;
  int open_error_;
};

std::u32string characters_of(const std::string& utf32) {
  std::u32string text;
  for (size_t i = 0; i + 4 <= utf32.size(); i += 4) {
    auto b = [&](size_t k) {
      // Through unsigned char, since a signed 0xAC would spread ones over the upper bits.
      return static_cast<char32_t>(static_cast<unsigned char>(utf32[i + k]));
    };
    text.push_back(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
  }
  return text;
}
}  // namespace

struct Charset::Converters {
  // The byte order is named so that iconv adds no byte order mark and the shifts here hold on any
  // machine.
  explicit Converters(const std::string& name)
      : from_unicode(name.c_str(), "UTF-32LE"), to_unicode("UTF-32LE", name.c_str()) {}
  Converter from_unicode, to_unicode;
};

Result<Charset> Charset::named(const std::string& name) {
  Charset set;
  set.name_ = name;
  set.converters_ = std::make_shared<Converters>(name);
  for (const Converter* c : {&set.converters_->to_unicode, &set.converters_->from_unicode})
    if (!c->ok() && c->open_error() != EINVAL)
      return Status::from_errno(c->open_error(), Status::Code::ReadFailed);
  if (name.empty() || !set.converters_->to_unicode.ok() || !set.converters_->from_unicode.ok())
    return Status::invalid("'" + escaped(name) + "' names no character set known here");
  return set;
}

std::optional<std::string> Charset::encode(char32_t c) const {
  const char utf32[4] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8 & 0xFF),
                         static_cast<char>(c >> 16 & 0xFF), static_cast<char>(c >> 24 & 0xFF)};
  std::string out;
  size_t consumed = 0;
  if (converters_->from_unicode.convert({utf32, 4}, &out, &consumed) != Converter::Converted::Done)
    return std::nullopt;
  return out;
}

Charset::Decoded Charset::decode(std::string_view bytes, std::u32string* characters,
                                 size_t* at) const {
  std::string utf32;
  size_t consumed = 0;
  const auto result = converters_->to_unicode.convert(bytes, &utf32, &consumed);
  *characters = characters_of(utf32);
  // For UTF-8 bytes 41 FF, characters holds the A and at is 1.
  if (at) *at = consumed;
  if (result == Converter::Converted::Invalid) return Decoded::Invalid;
  if (result == Converter::Converted::Unfinished) return Decoded::Unfinished;
  return Decoded::Text;
}

bool Charset::keeps_ascii() const {
  for (char32_t c = 0; c < 128; c++) {
    std::optional<std::string> bytes = encode(c);
    // UTF-16LE fails at the first character, which takes two bytes.
    if (!bytes || *bytes != std::string(1, static_cast<char>(c))) return false;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // 0x20AC becomes E2 82 AC: its top 4 bits, then 6 and 6.
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

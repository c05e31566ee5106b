// The order a sort puts records in: a table of keys, each a byte range of the
// record compared with or without case, ascending or descending.
#pragma once

#include <array>
#include <cstdint>

struct SortKey {
  uint16_t offset = 0;  // first byte within the record; END_OF_KEYS ends the table
  uint16_t length = 0;  // bytes compared
  bool fold = false;    // 'a'..'z' taken as 'A'..'Z'
  bool ascending = true;
};
constexpr uint16_t END_OF_KEYS = 0xFFFF;
constexpr int SORT_KEY_COUNT = 10;

// The keys, compared in table order up to the first end mark or after the
// tenth.
class SortKeys {
 public:
  SortKeys() { table_.fill({END_OF_KEYS, 0, false, true}); }
  // The table of one key, then the end mark.
  static SortKeys one(SortKey key) {
    SortKeys keys;
    keys[0] = key;
    return keys;
  }
  SortKey& operator[](int k) { return table_[k]; }
  const SortKey& operator[](int k) const { return table_[k]; }
  // The keys before the end mark.
  int count() const {
    int k = 0;
    while (k < SORT_KEY_COUNT && table_[k].offset != END_OF_KEYS) k++;
    return k;
  }

 private:
  std::array<SortKey, SORT_KEY_COUNT> table_;
};

// > 0 when record a belongs after record b, < 0 before, 0 equal: the
// difference of the first differing bytes by the keys, sign reversed for
// descending keys.
int compare_keys(const SortKeys& keys, const unsigned char* a, const unsigned char* b);

// The keys of a record as one string of bytes that compares as plain
// unsigned bytes the way compare_keys compares records: each key's bytes in
// table order, folded where asked, and turned over (255 - b) for descending
// keys. Read eight bytes at a time.
class KeyString {
 public:
  explicit KeyString(const SortKeys& keys);

  // The eight-byte pieces the string is read in.
  long chunks() const { return (length_ + 7) / 8; }

  // Bytes 8c..8c+7 of the record's key string, big-endian, 0 past its end.
  uint64_t chunk(long c, const unsigned char* record) const {
    uint64_t v = 0;
    long at = c * 8, start = 0;  // at: in the string; start: of key k in it
    int k = 0;
    for (int n = 0; n < 8; n++, at++) {
      while (k < count_ && at - start >= keys_[k].length) start += keys_[k++].length;
      v <<= 8;
      if (k < count_) v |= map_[keys_[k].kind][record[keys_[k].offset + (at - start)]];
    }
    return v;
  }

 private:
  struct Key {
    int offset = 0, length = 0, kind = 0;
  };
  std::array<Key, SORT_KEY_COUNT> keys_;
  int count_ = 0;
  long length_ = 0;  // of the whole string
  unsigned char map_[4][256];
};

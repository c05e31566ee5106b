/*
 * Compares two records key by key, and builds the byte tables that turn a record's keys into one
 * plainly comparable string; both must give the same order.
 */
#include "sort/sort_keys.h"

#include "text/capitals.h"

int compare_keys(const SortKeys& keys, const unsigned char* a, const unsigned char* b) {
  const int count = keys.count();
  for (int k = 0; k < count; k++) {
    const SortKey& key = keys[k];
    for (int p = key.offset; p < key.offset + key.length; p++) {
      int x = a[p], y = b[p];
      if (key.fold) {
        x = to_capital(x);
        y = to_capital(y);
      }
      if (x != y) return key.ascending ? x - y : y - x;
    }
  }
  return 0;
}

KeyString::KeyString(const SortKeys& keys) {
  for (int kind = 0; kind < 4; kind++)
    for (int b = 0; b < 256; b++) {
      int x = (kind & 1) ? to_capital(b) : b;
      // Turned over only after folding: under a descending folded key 'b' gives 255 - 66 = 189,
      // below the 190 of 'a', so 'b' comes first.
      if (kind & 2) x = 255 - x;
      map_[kind][b] = static_cast<unsigned char>(x);
    }
  count_ = keys.count();
  for (int k = 0; k < count_; k++) {
    const SortKey& key = keys[k];
    keys_[k] = {key.offset, key.length, (key.fold ? 1 : 0) | (key.ascending ? 0 : 2)};
    length_ += key.length;
  }
}

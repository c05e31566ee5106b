#include "support/sort_model.h"

#include <utility>

// By the keys in table order: at the first pair of bytes that differ (both
// folded to capitals where the key says so), their difference, turned
// round for a descending key.
int SortModel::compare(long i, long j) {
  comparisons++;
  auto folded = [](unsigned char c, bool fold) {
    return fold && c >= 'a' && c <= 'z' ? c - ('a' - 'A') : static_cast<int>(c);
  };
  for (int k = 0; k < SORT_KEY_COUNT; k++) {
    const SortKey& key = keys[k];
    if (key.offset == END_OF_KEYS) break;
    for (int p = 0; p < key.length; p++) {
      const int a = folded(records[i][key.offset + p], key.fold);
      const int b = folded(records[j][key.offset + p], key.fold);
      if (a != b) return key.ascending ? a - b : b - a;
    }
  }
  return 0;
}

void SortModel::exchange(long i, long j) {
  exchanges++;
  std::swap(records[i], records[j]);
}

// The pivot starts first. Scanning down from the top for a record that
// belongs before it, the two are exchanged; then scanning up from below for
// one that belongs after it, exchanged again; until the scans meet where the
// pivot rests. Then the part before it, and after that the part after it.
void SortModel::sort_range(long lo, long hi) {
  if (lo >= hi) return;
  long pivot = lo, down = hi, up = lo;
  for (;;) {
    while (down > up && compare(down, pivot) >= 0) down--;
    if (down == up) break;
    exchange(down, up);
    pivot = down;
    while (up < down && compare(up, pivot) <= 0) up++;
    if (up == down) break;
    exchange(up, down);
    pivot = up;
  }
  sort_range(lo, pivot - 1);
  sort_range(pivot + 1, hi);
}

void SortModel::sort() { sort_range(0, static_cast<long>(records.size()) - 1); }

std::string SortModel::bytes() const {
  std::string all;
  for (const std::string& r : records) all += r;
  return all;
}

SortModel model_of(const std::string& bytes, int length, const SortKeys& keys) {
  SortModel m;
  m.keys = keys;
  for (size_t at = 0; at + length <= bytes.size(); at += length)
    m.records.push_back(bytes.substr(at, length));
  return m;
}

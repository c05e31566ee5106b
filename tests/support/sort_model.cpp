#include "support/sort_model.h"

int SortModel::compare(long i, long j) {
  comparisons++;
  const std::string &a = records[i], &b = records[j];
  for (int k = 0; k < SORT_KEY_COUNT && sort_keys[k].offset != END_OF_KEYS; k++) {
    const SortKey& key = sort_keys[k];
    for (int p = key.offset; p < key.offset + key.length; p++) {
      int x = static_cast<unsigned char>(a[p]), y = static_cast<unsigned char>(b[p]);
      if (key.fold && x >= 'a' && x <= 'z') x -= 32;
      if (key.fold && y >= 'a' && y <= 'z') y -= 32;
      if (x != y) return key.ascending ? x - y : y - x;
    }
  }
  return 0;
}

void SortModel::exchange(long i, long j) {
  exchanges++;
  std::swap(records[i], records[j]);
}

long SortModel::partition_range(long lo, long hi) {
  for (;;) {
    while (hi > lo && compare(hi, lo) >= 0) hi--;
    if (hi != lo) {
      exchange(hi, lo);
      while (lo < hi && compare(lo, hi) <= 0) lo++;
      if (lo != hi) exchange(lo, hi);
    }
    if (lo == hi) return lo;
  }
}

void SortModel::sort_range(long lo, long hi) {
  if (lo >= hi) return;
  long c = partition_range(lo, hi);
  if (c != 0) sort_range(lo, c - 1);
  sort_range(c + 1, hi);
}

void SortModel::sort() {
  if (records.size() >= 2) sort_range(0, static_cast<long>(records.size()) - 1);
}

std::string SortModel::bytes() const {
  std::string all;
  for (const std::string& r : records) all += r;
  return all;
}

SortModel model_of(const std::string& bytes, int length) {
  SortModel m;
  for (size_t at = 0; at + length <= bytes.size(); at += length)
    m.records.push_back(bytes.substr(at, length));
  return m;
}

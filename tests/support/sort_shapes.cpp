#include "support/sort_shapes.h"

#include <algorithm>
#include <functional>
#include <random>

namespace {

constexpr int KEY = 10;

// A user's key: 1 to 10 printable characters, letters mostly, in both cases.
std::string random_key(std::mt19937& rng) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -.";
  std::string key(1 + rng() % KEY, ' ');
  for (char& c : key) c = letters[rng() % (sizeof letters - 1)];
  key.resize(KEY, ' ');
  return key;
}

std::string record(const std::string& key, long n, int length) {
  std::string r = key;
  r.resize(KEY, ' ');
  std::string number = std::to_string(n);
  r += std::string(length - KEY - number.size(), '.');
  return r + number;
}

bool before(const std::string& a, const std::string& b) {
  const SortKeys keys = shaped_key();
  return compare_keys(keys, reinterpret_cast<const unsigned char*>(a.data()),
                      reinterpret_cast<const unsigned char*>(b.data())) < 0;
}

std::string joined(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += r;
  return bytes;
}

using Keys = std::function<std::string(long i)>;

std::vector<std::string> made(long count, int length, const Keys& key) {
  std::vector<std::string> records;
  records.reserve(count);
  for (long i = 0; i < count; i++) records.push_back(record(key(i), i, length));
  return records;
}

void sort_records(std::vector<std::string>& records, long from, long to) {
  std::stable_sort(records.begin() + from, records.begin() + to, before);
}

}  // namespace

SortKeys shaped_key() { return SortKeys::one({0, KEY, true, true}); }

std::vector<Shape> sort_shapes(long count, int length, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Shape> shapes;
  auto add = [&](const std::string& name, const std::vector<std::string>& records) {
    shapes.push_back({name, joined(records)});
  };
  const Keys any = [&](long) { return random_key(rng); };
  const std::vector<std::string> randoms = made(count, length, any);
  std::vector<std::string> sorted = randoms;
  sort_records(sorted, 0, count);
  add("random", randoms);
  add("sorted", sorted);
  std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
  add("reversed", reversed);
  for (long k : {1L, 10L, 100L, 1000L, 10000L}) {
    if (k * 4 > count) break;
    std::vector<std::string> appended = randoms;
    sort_records(appended, 0, count - k);
    add("sorted +" + std::to_string(k), appended);
    std::reverse(appended.begin(), appended.end() - k);
    add("reversed +" + std::to_string(k), appended);
    std::vector<std::string> moved = sorted;
    for (long m = 0; m < k; m++) std::swap(moved[rng() % count], moved[rng() % count]);
    add("sorted, " + std::to_string(k) + " moved", moved);
  }
  for (int distinct : {2, 3, 26}) {
    std::vector<std::string> few;
    for (int d = 0; d < distinct; d++) few.push_back(random_key(rng));
    std::vector<std::string> runs =
        made(count, length, [&](long i) { return few[i * distinct / count]; });
    add(std::to_string(distinct) + " keys in runs", runs);
    std::vector<std::string> shuffled =
        made(count, length, [&](long) { return few[rng() % distinct]; });
    add(std::to_string(distinct) + " keys shuffled", shuffled);
  }
  add("all equal", made(count, length, [](long) { return std::string("same"); }));
  std::vector<std::string> organ = sorted;
  std::reverse(organ.begin() + count / 2, organ.end());
  add("organ pipe", organ);
  // Sixteen teeth, each an ascending run over all the keys.
  std::vector<std::string> saw = randoms;
  const long tooth = std::max(1L, count / 16);
  for (long at = 0; at < count; at += tooth) sort_records(saw, at, std::min(count, at + tooth));
  add("sawtooth", saw);
  const std::string a = random_key(rng), b = random_key(rng);
  add("two keys alternating", made(count, length, [&](long i) { return i % 2 ? a : b; }));
  add("one word in every case", made(count, length, [&](long) {
        std::string word = "quartole";
        for (char& c : word)
          if (rng() % 2) c = static_cast<char>(c - 'a' + 'A');
        return word;
      }));
  add("trailing spaces", made(count, length, [&](long) {
        return std::string("key") + std::string(rng() % 7, ' ') + std::string(1, "xy"[rng() % 2]);
      }));
  add("beyond the prefix", made(count, length, [&](long) {
        return std::string("ABCDEFGH") + static_cast<char>('a' + rng() % 26) +
               static_cast<char>('a' + rng() % 26);
      }));
  return shapes;
}

Shape sort_shape(const std::string& name, long count, int length, unsigned seed) {
  for (Shape& shape : sort_shapes(count, length, seed))
    if (shape.name == name) return shape;
  return {};
}

/*
 * Builds files of fixed-length records whose keys stand in patterns that are easy or hard for a
 * sort. sort_shape_names lists the patterns that suit a record count, sort_shape turns one name
 * into bytes, and sort_shapes does so for the whole list. The name is the only description passed
 * between them: sort_shape reads the pattern and any number back out of its text, so a new name
 * needs a matching branch there.
 */
#include "support/sort_shapes.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <random>

namespace {

// The key fills the first ten bytes of a record, and shaped_key() describes the same ten bytes to
// the sort.
constexpr int KEY = 10;
constexpr long APPENDED[] = {1, 10, 100, 1000, 10000};

// A user's key: 1 to 10 printable characters, letters mostly, in both cases.
std::string random_key(std::mt19937& rng) {
  // The array also holds a closing zero, which the "- 1" below keeps from being drawn.
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -.";
  std::string key(1 + rng() % KEY, ' ');
  for (char& c : key) c = letters[rng() % (sizeof letters - 1)];
  key.resize(KEY, ' ');
  return key;
}

// Strictly less, as stable_sort requires: equal keys give false both ways. Using compare_keys with
// shaped_key() puts "sorted" in the order that the sort itself is asked for.
bool before(const char* a, const char* b) {
  static const SortKeys keys = shaped_key();
  return compare_keys(keys, reinterpret_cast<const unsigned char*>(a),
                      reinterpret_cast<const unsigned char*>(b)) < 0;
}

// The records of a shape, in one block.
class Records {
 public:
  Records(long count, int length) : count_(count), length_(length), bytes_(count * length, '.') {}

  // Record i with this key, and its number at its end.
  void set(long i, const std::string& key) {
    // The number is set flush with the record's end and must not reach into the key: 200000
    // records need six digits, so ten bytes of key make 16 the shortest length. It moves with the
    // record and tells equal keys apart.
    char* r = &bytes_[i * length_];
    std::copy(key.begin(), key.end(), r);
    const std::string number = std::to_string(i);
    std::copy(number.begin(), number.end(), r + length_ - number.size());
  }
  // Records [from, to) in the sort's order, equal keys as they stood.
  void sort(long from, long to) {
    std::vector<long> order(to - from);
    for (long i = from; i < to; i++) order[i - from] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](long a, long b) { return before(at(a), at(b)); });
    arrange(from, order);
  }
  void reverse(long from, long to) {
    std::vector<long> order(to - from);
    // For records 3 to 5 the order becomes 5, 4, 3. Records with equal keys are turned round too.
    for (long i = from; i < to; i++) order[i - from] = to - 1 - (i - from);
    arrange(from, order);
  }
  void swap(long a, long b) { std::swap_ranges(at(a), at(a) + length_, &bytes_[b * length_]); }
  std::string& bytes() { return bytes_; }

 private:
  char* at(long i) { return &bytes_[i * length_]; }
  void arrange(long from, const std::vector<long>& order) {
    // Gathered in a separate block, because copying in place would overwrite records still to be
    // read. The entries of order are record numbers in the whole file, while moved starts at 0.
    std::string moved(order.size() * length_, '\0');
    for (size_t k = 0; k < order.size(); k++)
      std::copy(at(order[k]), at(order[k]) + length_, &moved[k * length_]);
    std::copy(moved.begin(), moved.end(), at(from));
  }

  long count_;
  int length_;
  std::string bytes_;
};

}  // namespace

SortKeys shaped_key() { return SortKeys::one({0, KEY, true, true}); }

std::vector<std::string> sort_shape_names(long count) {
  std::vector<std::string> names = {"random", "sorted", "reversed"};
  for (long k : APPENDED) {
    // The changed records may be at most a quarter of the file: 3000 records get 1, 10 and 100,
    // but 1000 would need 4000. The counts rise, so the first that fails ends the loop.
    if (k * 4 > count) break;
    for (const char* kind : {"sorted +", "reversed +", "sorted, moved "})
      names.push_back(kind + std::to_string(k));
  }
  for (const char* more :
       {"2 keys in runs", "2 keys shuffled", "3 keys in runs", "3 keys shuffled", "26 keys in runs",
        "26 keys shuffled", "all equal", "organ pipe", "sawtooth", "two keys alternating",
        "one word in every case", "trailing spaces", "beyond the prefix"})
    names.push_back(more);
  return names;
}

std::string sort_shape(const std::string& name, long count, int length, unsigned seed) {
  // Each shape starts afresh from the seed, so "random", "sorted" and "reversed" hold the same
  // keys in different orders.
  std::mt19937 rng(seed);
  Records records(count, length);
  auto each = [&](const std::function<std::string(long)>& key) {
    for (long i = 0; i < count; i++) records.set(i, key(i));
  };
  auto number_after = [&](const std::string& prefix) {
    return std::atol(name.c_str() + prefix.size());
  };
  const std::function<std::string(long)> any = [&](long) { return random_key(rng); };
  if (name == "random") {
    each(any);
  } else if (name == "sorted" || name == "reversed" || name == "organ pipe") {
    each(any);
    records.sort(0, count);
    if (name == "reversed") records.reverse(0, count);
    // Only the upper half is turned round: ranks 0 to 7 become 0 1 2 3 7 6 5 4.
    if (name == "organ pipe") records.reverse(count / 2, count);
  } else if (name.rfind("sorted +", 0) == 0 || name.rfind("reversed +", 0) == 0) {
    // The last k records keep their random order behind a front part that is sorted or reversed.
    const long k = number_after(name[0] == 's' ? "sorted +" : "reversed +");
    each(any);
    records.sort(0, count - k);
    if (name[0] == 'r') records.reverse(0, count - k);
  } else if (name.rfind("sorted, moved ", 0) == 0) {
    each(any);
    records.sort(0, count);
    for (long m = number_after("sorted, moved "); m > 0; m--)
      records.swap(rng() % count, rng() % count);
  } else if (std::isdigit(static_cast<unsigned char>(name[0]))) {
    // atol stops at the space, so "26 keys shuffled" gives 26. In runs, i * distinct / count never
    // reaches distinct: with 3 keys and 300 records, record 99 takes key 0, record 100 key 1 and
    // record 299 key 2.
    const long distinct = std::atol(name.c_str());
    std::vector<std::string> few;
    for (long d = 0; d < distinct; d++) few.push_back(random_key(rng));
    if (name.find("runs") != std::string::npos)
      each([&](long i) { return few[i * distinct / count]; });
    else
      each([&](long) { return few[rng() % distinct]; });
  } else if (name == "all equal") {
    each([](long) { return std::string("same"); });
  } else if (name == "sawtooth") {
    // Sixteen teeth, each an ascending run over all the keys.
    each(any);
    // At least 1, or a count below 16 would give a step of 0 and an endless loop. The min below
    // cuts the last tooth at the file's end.
    const long tooth = std::max(1L, count / 16);
    for (long at = 0; at < count; at += tooth) records.sort(at, std::min(count, at + tooth));
  } else if (name == "two keys alternating") {
    const std::string a = random_key(rng), b = random_key(rng);
    each([&](long i) { return i % 2 ? a : b; });
  } else if (name == "one word in every case") {
    // The spellings differ in bytes but are equal once case is folded, so the whole file is one
    // tie.
    each([&](long) {
      std::string word = "quartole";
      for (char& c : word)
        if (rng() % 2) c = static_cast<char>(c - 'a' + 'A');
      return word;
    });
  } else if (name == "trailing spaces") {
    each([&](long) {
      return std::string("key") + std::string(rng() % 6, ' ') + std::string(1, "xy"[rng() % 2]);
    });
  } else if (name == "beyond the prefix") {
    // The first eight bytes are the same everywhere, so only the ninth and tenth decide the order.
    each([&](long) {
      return std::string("ABCDEFGH") + static_cast<char>('a' + rng() % 26) +
             static_cast<char>('a' + rng() % 26);
    });
  }
  return std::move(records.bytes());
}

std::vector<Shape> sort_shapes(long count, int length, unsigned seed) {
  std::vector<Shape> shapes;
  for (const std::string& name : sort_shape_names(count))
    shapes.push_back({name, sort_shape(name, count, length, seed)});
  return shapes;
}

// Sorts generated record files through the real engine and file layer and,
// beside it, runs the same quick_sort on the same records held in memory:
// the floor any file-based sort is measured against.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dbfile/file_io.h"
#include "sort/sort_engine.h"

namespace {

enum class Order { Sorted, Reversed, Equal, Random };
const char* order_names[] = {"sorted", "reversed", "all equal", "random"};

struct Case {
  long count;
  int length;
  Order order;
};

constexpr int KEY_WIDTH = 10;

// Record i: a 10-byte key field, the rest filler.
void make_record(char* r, long i, const Case& c, std::mt19937& rng) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
  char key[24];
  switch (c.order) {
    case Order::Sorted: std::snprintf(key, sizeof key, "K%09ld", i); break;
    case Order::Reversed: std::snprintf(key, sizeof key, "K%09ld", c.count - i); break;
    case Order::Equal: std::memcpy(key, "SMITH     ", KEY_WIDTH); break;
    case Order::Random:
      for (int p = 0; p < KEY_WIDTH; p++) key[p] = letters[rng() % (sizeof letters - 1)];
      break;
  }
  std::memcpy(r, key, KEY_WIDTH);
  for (int p = KEY_WIDTH; p < c.length; p++) r[p] = static_cast<char>('a' + (i + p) % 26);
}

// Resident anonymous memory (heap and stack) of this process, in KiB.
long anonymous_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  return -1;
}

// The in-memory reference: the same keys, the same callbacks' work.
std::vector<char> memory;
int memory_length;
long memory_comparisons;

int memory_compare(long i, long j) {
  memory_comparisons++;
  return compare_keys(reinterpret_cast<unsigned char*>(&memory[i * memory_length]),
                      reinterpret_cast<unsigned char*>(&memory[j * memory_length]));
}

void memory_exchange(long i, long j) {
  char held[600];
  char* a = &memory[i * memory_length];
  char* b = &memory[j * memory_length];
  std::memcpy(held, a, memory_length);
  std::memcpy(a, b, memory_length);
  std::memcpy(b, held, memory_length);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool run(const Case& c) {
  const std::string path = "sort_bench.DBS";
  std::mt19937 rng(7);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> r(c.length);
    for (long i = 0; i < c.count; i++) {
      make_record(r.data(), i, c, rng);
      out.write(r.data(), c.length);
    }
  }
  sort_keys[0] = {0, KEY_WIDTH, true, true};
  sort_keys[1] = {END_OF_KEYS, 0, false, false};

  // The engine, with a watcher sampling the process's private memory.
  long base_kib = anonymous_kib();
  std::atomic<bool> sorting{true};
  std::atomic<long> peak_kib{base_kib};
  std::thread watcher([&] {
    while (sorting) {
      long now = anonymous_kib();
      if (now > peak_kib) peak_kib = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<File> file = file_system().open(path, OpenMode::ReadWrite);
  std::vector<char> slot1(c.length, 0), slot2(c.length, 0);
  begin_sort(*file, c.length, c.count, slot1.data(), slot2.data());
  quick_sort(c.count, compare_records, exchange_records);
  end_sort();
  file->sync();
  file->close();
  double engine_s = seconds_since(t0);
  sorting = false;
  watcher.join();
  SortStats engine = sort_stats;

  // The reference on the same records, generated again into memory.
  rng.seed(7);
  memory.assign(static_cast<size_t>(c.count) * c.length, 0);
  memory_length = c.length;
  memory_comparisons = 0;
  for (long i = 0; i < c.count; i++) make_record(&memory[i * c.length], i, c, rng);
  t0 = std::chrono::steady_clock::now();
  quick_sort(c.count, memory_compare, memory_exchange);
  double reference_s = seconds_since(t0);

  std::ifstream in(path, std::ios::binary);
  std::vector<char> sorted(memory.size());
  in.read(sorted.data(), static_cast<long>(sorted.size()));
  bool same = sorted == memory && engine.comparisons == memory_comparisons;
  std::printf("| %7ld x %3d | %-9s | %12ld | %9ld | %9ld | %8.3f | %8.3f | %5.2fx | %6ld | %s |\n",
              c.count, c.length, order_names[static_cast<int>(c.order)], engine.comparisons,
              engine.record_reads, engine.record_writes, engine_s, reference_s,
              engine_s / (reference_s > 0 ? reference_s : 1e-9), peak_kib - base_kib,
              same ? "same" : "DIFFERENT");
  std::fflush(stdout);
  unlink(path.c_str());
  memory = std::vector<char>();
  return same;
}

}  // namespace

int main() {
  const Case cases[] = {
      {32767, 600, Order::Sorted}, {32767, 600, Order::Reversed}, {32767, 600, Order::Equal},
      {32767, 600, Order::Random}, {32767, 100, Order::Random},   {100000, 100, Order::Random},
  };
  std::printf("| records x len | order     |  comparisons |     reads |    writes | engine s |    ref s |  ratio | +KiB   | result |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
  bool ok = true;
  for (const Case& c : cases) ok = run(c) && ok;
  return ok ? 0 : 1;
}

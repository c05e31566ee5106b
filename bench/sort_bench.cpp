// Sorts generated record files through the real engine and file layer, the
// way the Sort screen does, timed as the user waits for it (the new file
// synced and put in place), beside GNU sort on the same records as lines
// (LC_ALL=C, default threads, the same folded key), alone and with its
// output then synced as ours is, and a plain copy of the file; and, where
// it ends in reasonable time, the quicksort itself on the file, whose bytes
// the engine's must equal. "writes" are record writes: every record once
// when the new order goes beside the file, two an exchange in place. Each
// time is the best of three runs.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dbfile/file_io.h"
#include "sort/sort_engine.h"

namespace {

enum class Order { Sorted, Reversed, Equal, Random, Appended };
const char* order_names[] = {"sorted", "reversed", "all equal", "random", "sorted +"};

struct Case {
  long count;
  int length;
  Order order;
  long appended;  // records of random keys after a sorted file
  bool literal;   // also run the quicksort on the file
};

constexpr int KEY_WIDTH = 10;
const SortKeys KEYS = SortKeys::one({0, KEY_WIDTH, true, true});
const char* const LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Record i: a 10-byte key field, the rest filler.
void make_record(char* r, long i, const Case& c, std::mt19937& rng) {
  char key[24];
  Order order = c.order;
  if (order == Order::Appended) order = i < c.count - c.appended ? Order::Sorted : Order::Random;
  switch (order) {
    case Order::Sorted:
      std::snprintf(key, sizeof key, "K%09ld", i);
      break;
    case Order::Reversed:
      std::snprintf(key, sizeof key, "K%09ld", c.count - i);
      break;
    case Order::Equal:
      std::memcpy(key, "SMITH     ", KEY_WIDTH);
      break;
    default:
      key[0] = 'K';
      for (int p = 1; p < KEY_WIDTH; p++) key[p] = LETTERS[rng() % 62];
      break;
  }
  std::memcpy(r, key, KEY_WIDTH);
  for (int p = KEY_WIDTH; p < c.length; p++) r[p] = static_cast<char>('a' + (i + p) % 26);
}

void write_file(const std::string& path, const Case& c, bool lines) {
  std::mt19937 rng(7);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> r(c.length + 1, '\n');
  for (long i = 0; i < c.count; i++) {
    make_record(r.data(), i, c, rng);
    out.write(r.data(), c.length + (lines ? 1 : 0));
  }
}

// Resident anonymous memory (heap and stack) of this process, in KiB.
long anonymous_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  return -1;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double time_command(const std::string& command) {
  auto t0 = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return seconds_since(t0);
}

// The file's bytes on disk, as a durable sort leaves them.
void sync_file(const std::string& path) {
  Result<std::unique_ptr<File>> file = file_system().open(path, OpenMode::Read);
  if (!file.is_ok() || !(*file)->sync().is_ok())
    std::fprintf(stderr, "cannot sync %s\n", path.c_str());
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Run {
  double seconds;
  long peak_kib;
  SortStats stats;
};

Run sort_file(const std::string& path, const Case& c, bool literal) {
  long base_kib = anonymous_kib();
  std::atomic<bool> sorting{true};
  std::atomic<long> peak_kib{base_kib};
  std::thread watcher([&] {
    while (sorting) {
      long now = anonymous_kib();
      if (now > peak_kib) peak_kib = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  Run run;
  auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<File> file = std::move(*file_system().open(path, OpenMode::ReadWrite));
  {
    // As the Sort screen sorts: the new order written beside the file; the
    // quicksort's reference in place.
    SortEngine engine(
        {*file, c.length, c.count, KEYS, literal ? "" : path, path + ".SRT", path + ".SRJ"}, {});
    if ((literal ? engine.sort_literally() : engine.sort()) != SortResult::Ok)
      std::fprintf(stderr, "sort failed\n");
    run.stats = engine.stats();
  }
  // The engine syncs the new file it puts in place; the quicksort in place
  // is synced as the Sort screen syncs it.
  if (literal) file->sync();
  file->close();
  run.seconds = seconds_since(t0);
  sorting = false;
  watcher.join();
  run.peak_kib = peak_kib - base_kib;

  return run;
}

// Every record's key no lower than the one before, folded.
bool ordered(const std::string& bytes, int length) {
  for (size_t at = length; at + length <= bytes.size(); at += length)
    if (compare_keys(KEYS, reinterpret_cast<const unsigned char*>(&bytes[at - length]),
                     reinterpret_cast<const unsigned char*>(&bytes[at])) > 0)
      return false;
  return true;
}

constexpr int RUNS = 3;

bool run(const Case& c) {
  const std::string path = "sort_bench.DBS";

  if (std::getenv("SORT_BENCH_PROFILE")) {
    // Only the sort, for a profiler: perf record -g ./sort_bench N
    write_file(path, c, false);
    Run profiled = sort_file(path, c, false);
    std::printf("%ld x %d: %.3f s\n", c.count, c.length, profiled.seconds);
    unlink(path.c_str());
    return true;
  }
  // Each time is the best of RUNS, so that a busy moment of the machine
  // does not count; every sort starts from the file as generated.
  write_file("sort_bench.lines", c, true);
  sync_file("sort_bench.lines");
  const std::string gnu =
      "LC_ALL=C sort -f -t '|' -k1.1,1.10 -o sort_bench.sorted sort_bench.lines";
  double gnu_s = 1e9, durable_s = 1e9, copy_s = 1e9;
  for (int k = 0; k < RUNS; k++) {
    gnu_s = std::min(gnu_s, time_command(gnu));
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(gnu.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", gnu.c_str());
    sync_file("sort_bench.sorted");
    durable_s = std::min(durable_s, seconds_since(t0));
  }
  Run planned{1e9, 0, {}};
  for (int k = 0; k < RUNS; k++) {
    write_file(path, c, false);
    sync_file(path);
    copy_s = std::min(copy_s, time_command("cat " + path + " > sort_bench.copy"));
    Run one = sort_file(path, c, false);
    if (one.seconds < planned.seconds) planned = {one.seconds, planned.peak_kib, one.stats};
    planned.peak_kib = std::max(planned.peak_kib, one.peak_kib);
  }
  std::string result = read_all(path);
  const char* verdict = ordered(result, c.length) ? "ordered" : "NOT ORDERED";
  double literal_s = 0;
  if (c.literal) {
    write_file(path, c, false);
    sync_file(path);
    literal_s = sort_file(path, c, true).seconds;
    verdict = read_all(path) == result ? "same" : "DIFFERENT";
  }
  char order[32];
  std::snprintf(order, sizeof order, c.order == Order::Appended ? "%s%ld" : "%s",
                order_names[static_cast<int>(c.order)], c.appended);
  char literal[16] = "-";
  if (c.literal) std::snprintf(literal, sizeof literal, "%.3f", literal_s);
  std::printf(
      "| %7ld x %3d | %-12s | %7.3f | %6.3f | %6.3f | %5.2fx | %6.3f | %8s | %7ld | %5.1f | %s |\n",
      c.count, c.length, order, planned.seconds, gnu_s, durable_s, planned.seconds / durable_s,
      copy_s, literal, planned.stats.record_writes,
      static_cast<double>(planned.peak_kib) * 1024 / static_cast<double>(c.count), verdict);
  std::fflush(stdout);
  for (const char* f :
       {"sort_bench.DBS", "sort_bench.lines", "sort_bench.sorted", "sort_bench.copy"})
    unlink(f);
  return verdict[0] == 's' || verdict[0] == 'o';
}

}  // namespace

// With arguments, only the cases of those numbers (from 0), for profiling.
int main(int argc, char** argv) {
  // Large blocks mapped and returned whenever they are freed, so that the
  // process's private memory shows what each sort holds.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  const Case cases[] = {
      {32767, 600, Order::Sorted, 0, true},     {32767, 600, Order::Appended, 1, true},
      {32767, 600, Order::Appended, 10, true},  {32767, 600, Order::Appended, 327, true},
      {32767, 600, Order::Reversed, 0, true},   {32767, 600, Order::Equal, 0, true},
      {32767, 600, Order::Random, 0, true},     {100000, 100, Order::Appended, 1, false},
      {100000, 100, Order::Reversed, 0, false}, {100000, 100, Order::Random, 0, true},
      {1000000, 100, Order::Random, 0, false},  {1000000, 100, Order::Appended, 10, false},
  };
  std::printf(
      "| records x len | order        |  sort s | GNU sort s | GNU + fsync s | vs durable GNU | "
      "copy s | quicksort s | writes | bytes a record | result |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  bool ok = true;
  const long n = static_cast<long>(std::size(cases));
  for (long i = 0; i < n; i++) {
    bool wanted = argc == 1;
    for (int a = 1; a < argc; a++) wanted = wanted || std::atol(argv[a]) == i;
    if (wanted) ok = run(cases[i]) && ok;
  }
  return ok ? 0 : 1;
}

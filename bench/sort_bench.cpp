// Sorts record files shaped as users' files are (tests/support/sort_shapes.h)
// through the real engine and file layer, the way the Sort screen does,
// timed as the user waits for it (the new file synced and put in place),
// beside GNU sort doing the same durable job on the same records as lines
// (LC_ALL=C, default threads, the same folded key, its output then synced),
// both on every core and kept to two; and, for random keys at 32767 x 600,
// the quicksort itself on the file, whose bytes the engine's must equal.
// Each time is the best of three runs.
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "dbfile/definition_file.h"
#include "dbfile/file_io.h"
#include "sort/sort_engine.h"
#include "sortscreen/sort.h"
#include "support/sort_shapes.h"

namespace {

struct Case {
  long count;
  int length;
  std::string shape;
  bool literal;  // also run the quicksort on the file
};

const SortKeys KEYS = shaped_key();

void write_file(const std::string& path, const std::string& records, int length, bool lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!lines) {
    out.write(records.data(), static_cast<long>(records.size()));
    return;
  }
  std::string text;
  text.reserve(records.size() / length * (length + 1));
  for (size_t at = 0; at < records.size(); at += length) {
    text.append(records, at, length);
    text += '\n';
  }
  out.write(text.data(), static_cast<long>(text.size()));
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

// The process kept to its first cores, as a machine of that many would
// keep it, for the object's life; 0: as it was.
class OnCores {
 public:
  explicit OnCores(int cores) {
    sched_getaffinity(0, sizeof before_, &before_);
    if (cores == 0) return;
    cpu_set_t few;
    CPU_ZERO(&few);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; cpu++)
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &few);
        taken++;
      }
    sched_setaffinity(0, sizeof few, &few);
  }
  ~OnCores() { sched_setaffinity(0, sizeof before_, &before_); }
  OnCores(const OnCores&) = delete;
  OnCores& operator=(const OnCores&) = delete;

 private:
  cpu_set_t before_;
};

// threads: the engine's (0: as many as the cores it is kept to).
Run sort_file(const std::string& path, const Case& c, bool literal, int cores = 0,
              int threads = 0) {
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
  OnCores kept(cores);
  auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<File> file = std::move(*file_system().open(path, OpenMode::ReadWrite));
  {
    // As the Sort screen sorts: the new order written beside the file; the
    // quicksort's reference in place.
    SortEngine engine(
        {*file, c.length, c.count, KEYS, literal ? "" : path, path + ".SRT", path + ".SRJ"},
        {.threads = threads});
    if ((literal ? engine.sort_exchange_by_exchange().code() : engine.sort().code()) !=
        Status::Code::Ok)
      std::fprintf(stderr, "sort failed\n");
    run.stats = engine.stats();
  }
  // The engine syncs the new file it puts in place; the quicksort in place
  // is synced as the Sort screen syncs it.
  if (literal && !file->sync().is_ok()) std::fprintf(stderr, "sync failed\n");
  if (!file->close().is_ok()) std::fprintf(stderr, "close failed\n");
  run.seconds = seconds_since(t0);
  sorting = false;
  watcher.join();
  run.peak_kib = peak_kib - base_kib;

  return run;
}

constexpr int RUNS = 3;

// A terminal that types the keys given, one at each wait, and notes when
// it gave the last: the Enter on the sort field, after which the user
// waits for the menu.
class TypingTerminal : public Terminal {
 public:
  explicit TypingTerminal(const std::string& typed) {
    for (char c : typed) keys_.push_back(c == '\r' ? KEY_ENTER : static_cast<unsigned char>(c));
  }
  void present(const Screen&) override {}
  int wait_key() override {
    if (keys_.empty()) return KEY_F1;  // nothing more to say: leave
    const int key = keys_.front();
    keys_.pop_front();
    if (keys_.empty()) last_key = std::chrono::steady_clock::now();
    return key;
  }
  int poll_key() override { return 0; }
  void pause() override {}
  bool interrupt_typed() override { return false; }
  std::chrono::steady_clock::time_point last_key;

 private:
  std::deque<int> keys_;
};

// The Sort screen itself on records of 100 bytes (the key a field of 10,
// then two more), from the Enter on the field to the screen's end, the
// best of RUNS: the engine's time and the screen's own (the database opened
// and settled twice, the records counted, the file synced and closed).
double through_the_screen(const std::string& records) {
  std::ofstream("SORTBENCH.FLD", std::ios::binary) << encode_definition_file(
      {stored_field("K", "10"), stored_field("A", "60"), stored_field("B", "30")});
  double best = 1e9;
  for (int k = 0; k < RUNS; k++) {
    write_file("SORTBENCH.DBS", records, 100, false);
    sync_file("SORTBENCH.DBS");
    TypingTerminal typing("sortbench\ra\rk\r");
    set_terminal(&typing);
    sort_records();
    best = std::min(best, seconds_since(typing.last_key));
    set_terminal(nullptr);
  }
  for (const char* f : {"SORTBENCH.FLD", "SORTBENCH.DBS"}) unlink(f);
  return best;
}

// Every record's key no lower than the one before, folded.
bool ordered(const std::string& bytes, int length) {
  for (size_t at = length; at + length <= bytes.size(); at += length)
    if (compare_keys(KEYS, reinterpret_cast<const unsigned char*>(&bytes[at - length]),
                     reinterpret_cast<const unsigned char*>(&bytes[at])) > 0)
      return false;
  return true;
}

// GNU sort on the records as lines, its output synced as ours is: the best
// of RUNS, on every core or kept to `cores` of them.
double durable_gnu(int cores) {
  const std::string gnu =
      std::string(cores ? "taskset -c 0-" + std::to_string(cores - 1) + " " : "") +
      "env LC_ALL=C sort -f -t '|' -k1.1,1.10 -o sort_bench.sorted sort_bench.lines";
  double best = 1e9;
  for (int k = 0; k < RUNS; k++) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(gnu.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", gnu.c_str());
    sync_file("sort_bench.sorted");
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

// The floor: a plain copy of the record file, cp and then fsync of the
// copy, the best of RUNS.
double plain_copy(const std::string& path) {
  double best = 1e9;
  for (int k = 0; k < RUNS; k++) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(("cp " + path + " sort_bench.copy").c_str()) != 0)
      std::fprintf(stderr, "cp failed\n");
    sync_file("sort_bench.copy");
    best = std::min(best, seconds_since(t0));
  }
  unlink("sort_bench.copy");
  return best;
}

// Ours, the best of RUNS, every sort from the file as generated.
Run ours(const std::string& path, const std::string& records, const Case& c, int cores,
         int threads = 0) {
  Run best{1e9, 0, {}};
  for (int k = 0; k < RUNS; k++) {
    write_file(path, records, c.length, false);
    sync_file(path);
    Run one = sort_file(path, c, false, cores, threads);
    if (one.seconds < best.seconds) best = {one.seconds, best.peak_kib, one.stats};
    best.peak_kib = std::max(best.peak_kib, one.peak_kib);
  }
  return best;
}

bool run(const Case& c) {
  const std::string path = "sort_bench.DBS";
  const std::string records = sort_shape(c.shape, c.count, c.length);
  if (std::getenv("SORT_BENCH_PROFILE")) {
    // Only the sort, for a profiler: perf record -g ./sort_bench N
    write_file(path, records, c.length, false);
    const char* threads = std::getenv("SORT_BENCH_THREADS");
    Run profiled = sort_file(path, c, false, 0, threads ? std::atoi(threads) : 0);
    const SortStats& st = profiled.stats;
    std::printf("%ld x %d %s: %.3f s (keys %.3f, plan %.3f, write %.3f, sync %.3f)\n", c.count,
                c.length, c.shape.c_str(), profiled.seconds, st.ranking_seconds,
                st.following_seconds, st.writing_seconds, st.syncing_seconds);
    unlink(path.c_str());
    return true;
  }
  // Each time is the best of RUNS, so that a busy moment of the machine
  // does not count.
  write_file("sort_bench.lines", records, c.length, true);
  sync_file("sort_bench.lines");
  const double gnu_s = durable_gnu(0), gnu_two_s = durable_gnu(2);
  const Run all = ours(path, records, c, 0);
  // The screen where its fields can hold the key as the engine's is, at
  // once after the engine, as the machine's memory then is: later the
  // benchmark holds the sorted records too, and the kernel's reclaiming
  // would be the screen's cost.
  char screen[64] = "— | —";
  if (c.length == 100) {
    // The engine's sorted file let go first, so that the screen's takes the
    // memory it gave back, not memory the machine must first hand over.
    unlink(path.c_str());
    const double screen_s = through_the_screen(records);
    std::snprintf(screen, sizeof screen, "%7.3f | %5.2fx", screen_s, screen_s / gnu_s);
  }
  // The threads' part: the same sorts on one thread, on every core and on
  // two.
  const Run all_one = ours(path, records, c, 0, 1), two_one = ours(path, records, c, 2, 1);
  write_file(path, records, c.length, false);
  sync_file(path);
  const double copy_s = plain_copy(path);
  const Run two = ours(path, records, c, 2);
  std::string result = read_all(path);
  const char* verdict = ordered(result, c.length) ? "ordered" : "NOT ORDERED";
  if (c.literal) {
    write_file(path, records, c.length, false);
    sync_file(path);
    sort_file(path, c, true);
    verdict = read_all(path) == result ? "same" : "DIFFERENT";
  }
  const SortStats& phases = two.stats;
  std::printf(
      "| %8ld x %3d | %-22s | %7.3f | %7.3f | %5.2fx | %7.3f | %5.2fx | %7.3f | %5.2fx | %s | "
      "%7.3f | %7.3f | %5.2fx | %5.2fx | %.2f / %.2f / %.2f / %.2f | %7.3f | %5.2fx | %5.1f | %s "
      "|\n",
      c.count, c.length, c.shape.c_str(), all.seconds, gnu_s, all.seconds / gnu_s, all_one.seconds,
      all.seconds / all_one.seconds, copy_s, all.seconds / copy_s, screen, two.seconds, gnu_two_s,
      two.seconds / gnu_two_s, two.seconds / copy_s, phases.ranking_seconds,
      phases.following_seconds, phases.writing_seconds, phases.syncing_seconds, two_one.seconds,
      two.seconds / two_one.seconds,
      static_cast<double>(std::max(all.peak_kib, two.peak_kib)) * 1024 /
          static_cast<double>(c.count),
      verdict);
  std::fflush(stdout);
  for (const char* f : {"sort_bench.DBS", "sort_bench.lines", "sort_bench.sorted"}) unlink(f);
  return verdict[0] == 's' || verdict[0] == 'o';
}

// A file of random records too large to be held twice in memory, written
// a million records at a time.
void write_large_file(const std::string& path, long count, int length) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  constexpr long CHUNK = 1000000;
  for (long at = 0; at < count; at += CHUNK) {
    const std::string chunk = sort_shape("random", std::min(CHUNK, count - at), length,
                                         static_cast<unsigned>(at / CHUNK + 1));
    out.write(chunk.data(), static_cast<long>(chunk.size()));
  }
}

// Every record's key no lower than the one before, read a million at a time.
bool file_ordered(const std::string& path, int length) {
  std::ifstream in(path, std::ios::binary);
  std::string block(1000000L * length, '\0'), last;
  while (in.read(block.data(), static_cast<long>(block.size())) || in.gcount() > 0) {
    const std::string got = last + block.substr(0, static_cast<size_t>(in.gcount()));
    if (!ordered(got, length)) return false;
    last = got.substr(got.size() - length);
  }
  return true;
}

// How the sort grows: random records of 100 bytes, ten million and a
// hundred million, each sorted once on every core and once on two, beside
// the copy; the growth against n log n from the first.
void scaling() {
  const std::string path = "sort_bench.DBS";
  std::printf(
      "\n| records x len | sort s | 2 cores s | cp + fsync s | vs cp | vs cp, 2 cores | "
      "keys / plan / write / sync s, 2 cores | time vs 10M | n log n vs 10M | result |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  double first = 0;
  for (long count : {10000000L, 100000000L}) {
    const Case c{count, 100, "random", false};
    write_large_file(path, count, c.length);
    sync_file(path);
    const double copy_s = plain_copy(path);
    const Run all = sort_file(path, c, false);
    write_large_file(path, count, c.length);
    sync_file(path);
    const Run two = sort_file(path, c, false, 2);
    const bool in_order = file_ordered(path, c.length);
    if (first == 0) first = all.seconds;
    const double n_log_n =
        count * std::log2(static_cast<double>(count)) / (10000000.0 * std::log2(10000000.0));
    const SortStats& p = two.stats;
    std::printf(
        "| %9ld x %3d | %7.3f | %7.3f | %7.3f | %5.2fx | %5.2fx | %.2f / %.2f / %.2f / %.2f | "
        "%5.2fx | %5.2fx | %s |\n",
        count, c.length, all.seconds, two.seconds, copy_s, all.seconds / copy_s,
        two.seconds / copy_s, p.ranking_seconds, p.following_seconds, p.writing_seconds,
        p.syncing_seconds, all.seconds / first, n_log_n, in_order ? "ordered" : "NOT ORDERED");
    std::fflush(stdout);
    unlink(path.c_str());
  }
}

}  // namespace

// With arguments, only the cases of those numbers (from 0), for profiling;
// "scaling" for the table of growth alone.
int main(int argc, char** argv) {
  // Large blocks mapped and returned whenever they are freed, so that the
  // process's private memory shows what each sort holds.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  if (argc == 2 && std::string(argv[1]) == "scaling") {
    scaling();
    return 0;
  }
  std::vector<Case> cases;
  for (const std::string& shape : sort_shape_names(1000000))
    cases.push_back({1000000, 100, shape, false});
  for (const std::string& shape : sort_shape_names(32767))
    cases.push_back({32767, 600, shape, shape == "random"});
  for (const char* shape : {"random", "sorted +10"}) cases.push_back({10000000, 100, shape, false});
  std::printf(
      "| records x len | shape | sort s | GNU + fsync s | vs GNU | 1 thread s | vs 1 thread | "
      "cp + fsync s | vs cp | Sort screen s | screen vs GNU | 2 cores s | GNU 2 cores s | "
      "vs GNU, 2 cores | vs cp, 2 cores | keys / plan / write / sync s, 2 cores | "
      "1 thread on 2 cores s | vs 1 thread, 2 cores | bytes a record | result |\n");
  std::printf(
      "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
      "---:|---|\n");
  bool ok = true;
  const long n = static_cast<long>(cases.size());
  for (long i = 0; i < n; i++) {
    bool wanted = argc == 1;
    for (int a = 1; a < argc; a++) wanted = wanted || std::atol(argv[a]) == i;
    if (wanted) ok = run(cases[i]) && ok;
  }
  if (argc == 1) scaling();
  return ok ? 0 : 1;
}

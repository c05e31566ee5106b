// Prints a report of every record of generated record files to prn through
// the real printing loop and file layer, beside cat of the same record file
// into prn: the floor for a program that reads the file once and writes
// about as many bytes. Each figure is the best of RUNS, so that a busy
// moment of the machine does not count; the report is printed both with
// the machine's cores and kept to one, and the two must be the same bytes.
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "dbfile/file_io.h"
#include "report/print_report.h"
#include "report/report_layout.h"

namespace {

constexpr int RUNS = 5;

// A terminal on which nobody types: each poll asks the kernel whether a key
// waits, as the real one does.
class IdleTerminal : public Terminal {
 public:
  IdleTerminal() {
    if (pipe(keyboard_) != 0) std::perror("pipe");
  }
  ~IdleTerminal() override {
    close(keyboard_[0]);
    close(keyboard_[1]);
  }
  void present(const Screen&) override {}
  int wait_key() override { return 0; }
  int poll_key() override {
    polls++;
    struct pollfd fd = {keyboard_[0], POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0 ? 1 : 0;
  }
  void pause() override {}
  bool interrupt_typed() override { return false; }
  long polls = 0;

 private:
  int keyboard_[2];
};

// The real disk, counting the writes to prn.
class CountingFileSystem : public ForwardingFileSystem {
 public:
  CountingFileSystem() : ForwardingFileSystem(file_system()) {}
  class CountingPrinter : public ForwardingPrinter {
   public:
    CountingPrinter(std::unique_ptr<PrinterOutput> inner, long& writes)
        : ForwardingPrinter(std::move(inner)), writes_(writes) {}
    Result<long> write_available(const void* b, long n) override {
      writes_++;
      return inner_->write_available(b, n);
    }

   private:
    long& writes_;
  };

  Result<std::unique_ptr<PrinterOutput>> open_printer(const std::string& name) override {
    Result<std::unique_ptr<PrinterOutput>> printer = inner_.open_printer(name);
    if (!printer.is_ok()) return printer;
    return std::unique_ptr<PrinterOutput>(
        std::make_unique<CountingPrinter>(std::move(*printer), writes));
  }
  long writes = 0;
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A record of ten fields of length / 10 bytes each, every one a column.
ReportLayout lay_out(int length) {
  ReportLayout layout{"BENCHMARK", "12/22/26", {}};
  for (int k = 0; k < 10; k++) {
    const std::string name = "F" + std::to_string(k);
    layout.report_columns.push_back({name, name, length / 10, k * (length / 10), length / 10});
  }
  return layout;
}

// Prints the report to a new prn; its time.
double print_once(int length, const ReportLayout& layout, IdleTerminal& terminal,
                  CountingFileSystem& counting) {
  unlink("prn");
  set_terminal(&terminal);
  set_file_system(&counting);
  terminal.polls = counting.writes = 0;
  auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<File> records = std::move(*file_system().open("print_bench.DBS", OpenMode::Read));
  print_report(records, length, layout, nullptr);
  double seconds = seconds_since(t0);
  set_file_system(nullptr);
  set_terminal(nullptr);
  return seconds;
}

double best_print(int length, const ReportLayout& layout, IdleTerminal& terminal,
                  CountingFileSystem& counting) {
  double best = 1e9;
  for (int k = 0; k < RUNS; k++)
    best = std::min(best, print_once(length, layout, terminal, counting));
  return best;
}

double best_cat() {
  double best = 1e9;
  for (int k = 0; k < RUNS; k++) {
    unlink("prn");
    auto t0 = std::chrono::steady_clock::now();
    if (std::system("cat print_bench.DBS >> prn") != 0) std::fprintf(stderr, "cat failed\n");
    best = std::min(best, seconds_since(t0));
  }
  unlink("prn");
  return best;
}

std::string read_all(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void run(long count, int length, bool profile) {
  {
    std::ofstream out("print_bench.DBS", std::ios::binary | std::ios::trunc);
    std::string r(length, ' ');
    for (long i = 0; i < count; i++) {
      for (int p = 0; p < length; p++) r[p] = static_cast<char>('a' + (i * 7 + p) % 26);
      out.write(r.data(), length);
    }
  }
  const ReportLayout layout = lay_out(length);
  unlink("prn");
  IdleTerminal terminal;
  CountingFileSystem counting;
  if (profile) {
    // Only the printing, ten times, for a profiler: perf record -g ./print_bench
    for (int k = 0; k < 10; k++)
      std::printf("%ld x %d: %.3f s\n", count, length,
                  print_once(length, layout, terminal, counting));
    unlink("prn");
    unlink("print_bench.DBS");
    return;
  }
  const double cat_s = best_cat();
  // Kept to one core, the pages are laid out between the writes.
  cpu_set_t all, one;
  sched_getaffinity(0, sizeof all, &all);
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
    if (!CPU_ISSET(cpu, &all)) continue;
    CPU_SET(cpu, &one);
    break;
  }
  sched_setaffinity(0, sizeof one, &one);
  const double one_core_s = best_print(length, layout, terminal, counting);
  sched_setaffinity(0, sizeof all, &all);
  const std::string one_core_bytes = read_all("prn");
  const double print_s = best_print(length, layout, terminal, counting);
  const std::string bytes = read_all("prn");
  std::printf("| %7ld x %3d | %7.3f | %6.3f | %5.2fx | %10.3f | %7ld | %6ld | %10zu | %s |\n",
              count, length, print_s, cat_s, print_s / cat_s, one_core_s, counting.writes,
              terminal.polls, bytes.size(), bytes == one_core_bytes ? "same" : "DIFFERENT");
  std::fflush(stdout);
  unlink("prn");
  unlink("print_bench.DBS");
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("PRINT_BENCH_PROFILE")) {
    // PRINT_BENCH_PROFILE=1 ./print_bench COUNT LENGTH
    run(argc > 1 ? std::atol(argv[1]) : 1000000, argc > 2 ? std::atoi(argv[2]) : 100, true);
    return 0;
  }
  std::printf(
      "| records x len | print s | cat s | vs cat | one core s | writes | polls | prn bytes | "
      "bytes |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
  run(100000, 100, false);
  run(32767, 600, false);
  run(1000000, 100, false);
  run(200000, 600, false);
  return 0;
}

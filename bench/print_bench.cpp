// Prints a report of every record of generated record files to prn through
// the real printing loop and file layer, beside cat of the same record file
// into prn: the floor for a program that reads the file once and writes
// about as many bytes.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "dbfile/file_io.h"
#include "report/print_report.h"
#include "report/report_layout.h"

namespace {

// A terminal on which nobody types.
class IdleTerminal : public Terminal {
 public:
  void present(const Screen&) override {}
  int wait_key() override { return 0; }
  int poll_key() override {
    polls++;
    return 0;
  }
  void pause() override {}
  long polls = 0;
};

// The real disk, counting the writes to prn.
class CountingFileSystem : public ForwardingFileSystem {
 public:
  CountingFileSystem() : ForwardingFileSystem(file_system()) {}
  class CountingFile : public ForwardingFile {
   public:
    CountingFile(std::unique_ptr<File> inner, long& writes)
        : ForwardingFile(std::move(inner)), writes_(writes) {}
    long write(const void* b, long n) override {
      writes_++;
      return inner_->write(b, n);
    }
    long write_available(const void* b, long n) override {
      writes_++;
      return inner_->write_available(b, n);
    }

   private:
    long& writes_;
  };

  std::unique_ptr<File> open(const std::string& name, OpenMode mode) override {
    std::unique_ptr<File> file = inner_.open(name, mode);
    if (!file) return nullptr;
    return std::make_unique<CountingFile>(std::move(file), writes);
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

void run(long count, int length) {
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
  auto t0 = std::chrono::steady_clock::now();
  if (std::system("cat print_bench.DBS >> prn") != 0) std::fprintf(stderr, "cat failed\n");
  double cat_s = seconds_since(t0);
  unlink("prn");

  IdleTerminal terminal;
  set_terminal(&terminal);
  CountingFileSystem counting;
  set_file_system(&counting);
  t0 = std::chrono::steady_clock::now();
  std::unique_ptr<File> records = file_system().open("print_bench.DBS", OpenMode::Read);
  print_report(records, length, layout, nullptr);
  double print_s = seconds_since(t0);
  set_file_system(nullptr);
  set_terminal(nullptr);
  std::ifstream prn("prn", std::ios::binary | std::ios::ate);
  std::printf("| %7ld x %3d | %7.3f | %6.3f | %5.2fx | %7ld | %6ld | %10ld |\n", count, length,
              print_s, cat_s, print_s / cat_s, counting.writes, terminal.polls,
              static_cast<long>(prn.tellg()));
  std::fflush(stdout);
  unlink("prn");
  unlink("print_bench.DBS");
}

}  // namespace

int main() {
  std::printf("| records x len | print s | cat s | vs cat | writes | polls | prn bytes |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  run(100000, 100);
  run(32767, 600);
  run(1000000, 100);
  run(200000, 600);
  return 0;
}

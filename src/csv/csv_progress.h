// How far a long command is: one line on standard error, where that is a
// terminal, shown once the command has run for a second and redrawn in
// place at most ten times a second, cleared when the command ends. Never in
// a pipe or a file, where it would be noise among the messages.
#pragma once

#include <chrono>
#include <string>

class CsvProgress {
 public:
  // Shown only where standard error is a terminal and quiet is not asked.
  explicit CsvProgress(bool quiet);
  ~CsvProgress() { clear(); }
  CsvProgress(const CsvProgress&) = delete;
  CsvProgress& operator=(const CsvProgress&) = delete;

  // Said where it is time to: text() gives the line, built only then.
  template <class Text>
  void tick(Text text) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - drawn_ < std::chrono::milliseconds(100))
      return;
    drawn_ = now;
    draw(text());
  }
  // The line taken away, before a message or at the end.
  void clear();

  // "N lines, 1.2 MB read, 45%" for an input of that many bytes (0: not known).
  static std::string of_text(long lines, long bytes, long total);
  // "N of M records, 45%".
  static std::string of_records(long done, long total);

 private:
  void draw(const std::string& line);

  bool shown_;
  std::chrono::steady_clock::time_point start_, drawn_;
  size_t width_ = 0;  // of the line drawn, 0 for none
};

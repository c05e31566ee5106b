/*
 * Draws, redraws and wipes the progress line and builds its texts. draw() leaves the line's length
 * in width_, from which the next draw() or clear() knows how much to blank.
 */
#include "csv/csv_progress.h"

#include <unistd.h>

#include <cstdio>

CsvProgress::CsvProgress(bool quiet)
    : shown_(!quiet && isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

void CsvProgress::draw(const std::string& line) {
  // Spaces over what is left of a longer line before, then back to its
  // start: no escape the terminal might not know.
  std::string text = "\r" + line;
  // A line of 27 after one of 30 gets 3 spaces, then is written again so that the cursor rests at
  // its end.
  if (line.size() < width_) text += std::string(width_ - line.size(), ' ') + "\r" + line;
  width_ = line.size();
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void CsvProgress::clear() {
  // With no line drawn, not even a carriage return reaches standard error.
  if (width_ == 0) return;
  std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
  std::fflush(stderr);
  width_ = 0;
}

static std::string percent(long done, long total) {
  // Rounded down: 2 of 3 gives 66%.
  return total > 0 ? ", " + std::to_string(done * 100 / total) + "%" : "";
}

std::string CsvProgress::of_text(long lines, long bytes, long total) {
  char size[32];
  std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return "quartole-csv: " + std::to_string(lines) + " lines, " + size + " read" +
         percent(bytes, total);
}

std::string CsvProgress::of_records(long done, long total) {
  return "quartole-csv: " + std::to_string(done) + " of " + std::to_string(total) + " records" +
         percent(done, total);
}

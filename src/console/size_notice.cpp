#include "console/size_notice.h"

#include "console/screen.h"

namespace {

// Whether all of a text fits the lines, wrapped at spaces: a word wider
// than a line does not, and what comes from it on is left out, as no part
// of a word is shown.
enum class Wrapped { Whole, Cut };

// Appends text wrapped at spaces to width.
Wrapped wrap(const std::string& text, size_t width, std::vector<std::string>& lines) {
  std::string line;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.size() > width) {
      if (!line.empty()) lines.push_back(line);
      return Wrapped::Cut;
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return Wrapped::Whole;
}

}  // namespace

std::vector<std::string> size_notice(int cols, int rows, bool in_tmux) {
  const std::string need = "Quartole needs a terminal of at least " + std::to_string(SCREEN_COLS) +
                           " columns by " + std::to_string(SCREEN_ROWS) + " rows.";
  const std::string have = "This one has " + std::to_string(cols) + " columns and " +
                           std::to_string(rows) + " rows: please enlarge it.";
  std::vector<std::string> lines;
  const size_t width = cols > 0 ? static_cast<size_t>(cols) : 0;
  if (wrap(need, width, lines) == Wrapped::Whole) {
    lines.emplace_back();
    Wrapped said = wrap(have, width, lines);
    if (said == Wrapped::Whole && in_tmux)
      said = wrap("Inside tmux its status line takes a row: tmux set status off gives it back.",
                  width, lines);
    if (said == Wrapped::Whole) {
      lines.emplace_back();
      // The last text: what of it is cut matters no more.
      wrap("Press Ctrl-C to leave.", width, lines);
    }
  }
  if (rows < 0) rows = 0;
  if (lines.size() > static_cast<size_t>(rows)) lines.resize(rows);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

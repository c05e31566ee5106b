#include "report/print_report.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "opening/record_screen.h"
#include "text/capitals.h"

static const char* const PRINTER_OPEN_ERROR = "*** CANNOT OPEN PRINTER (prn) ***";
static const char* const PRINTER_WRITE_ERROR = "*** ERROR WRITING TO PRINTER ***";

bool confirm_start_printing() {
  clear_rows(WORK_TOP, LEGEND_ROW);
  draw_legend(18, "Press <X> to Abort, <ENTER> to begin printing");
  for (;;) {
    int key = read_key();
    if (key == 'X' || key == 'x') return false;
    if (key == KEY_ENTER) break;
  }
  set_cursor(LEGEND_ROW, 0);
  clear_to_eol();
  put_at(LEGEND_ROW, 31, "Press <X> to Abort");
  clear_work_area();
  put_at(11, 33, "Printing.......");
  return true;
}

// True to stop printing, false to go on.
static bool confirm_abort() {
  set_cursor(11, 0);
  clear_to_eol();
  put_at(21, 21, "Abort and return to Main Menu (Y/N?) ");
  cursor_on();
  int key;
  do key = to_capital(read_key());
  while (key != 'Y' && key != 'N');
  cursor_off();
  if (key == 'Y') return true;
  set_cursor(21, 0);
  clear_to_eol();
  set_cursor(11, 35);
  put_text("Printing.......");
  return false;
}

// The head of a page: the page number, the date, the centred heading and the
// column headings.
static std::string page_header(const ReportLayout& layout, const PrinterText& text, int page,
                               long width) {
  std::string out = "\n\nPage " + std::to_string(page) + "\r\n";
  out += layout.report_date;
  out += "\r\n\r\n\r\n";
  long h = static_cast<long>(layout.report_heading.size());
  long spaces = ((width > 80 ? 80 : width) - h) / 2;
  if (spaces > 0) out.append(spaces, ' ');
  text.append(out, layout.report_heading);
  out += "\n\n\n";
  for (const ReportColumn& c : layout.report_columns) {
    long length = static_cast<long>(c.heading.size());
    out.append(c.heading, 0, std::min<long>(length, c.print_width));
    if (c.data_width == c.print_width) out += ' ';
    if (c.print_width > length) out.append(c.print_width - length, ' ');
  }
  out += "\r\n\r\n";
  return out;
}

static void add_record_line(const ReportLayout& layout, const PrinterText& text, std::string& out,
                            const char* record) {
  for (const ReportColumn& c : layout.report_columns) {
    text.append(out, record + c.offset, c.data_width);
    if (c.data_width == c.print_width) out += ' ';
    out.append(c.print_width - c.data_width, ' ');
  }
  out += '\n';
}

// A record's line where every byte prints as itself: the same bytes as
// add_record_line, laid as the line's blanks with each value copied in at
// its column, which is most of a long report's work.
struct LineLayout {
  std::string blank;                                     // the line without values
  std::vector<std::pair<long, const ReportColumn*>> at;  // where each value goes

  explicit LineLayout(const ReportLayout& layout) {
    for (const ReportColumn& c : layout.report_columns) {
      at.emplace_back(static_cast<long>(blank.size()), &c);
      blank.append(c.print_width + (c.data_width == c.print_width ? 1 : 0), ' ');
    }
    blank += '\n';
  }
  void add(std::string& out, const char* record) const {
    const size_t start = out.size();
    out += blank;
    for (const auto& [column_at, c] : at)
      std::memcpy(&out[start + column_at], record + c->offset, c->data_width);
  }
};

namespace {

// Records are read this many bytes at a time, whole records.
constexpr long READ_AHEAD = 1024L * 1024;
// The keyboard is looked at after this many records, often enough for an X
// to be answered at once.
constexpr long POLL_EVERY = 256;
constexpr int PRINTER_WAIT_MS = 50;
constexpr int LINE_PATIENCE = 20;  // waits: a second

struct Printing {
  File& records;
  File& printer;
  const ReportLayout& layout;
  const RecordSelection* selection;  // nullptr: every record
  const PrinterText& text;
  const long length;
  std::vector<char> block;  // records read ahead
  long in_block = 0, next = 0;
  const LineLayout line;
  std::string out;  // bytes for the printer not yet written
  long width, lines_per_record;
  long since_poll = 0;
  bool after_short = false, read_failed = false;
};

enum class PageEnd { Full, Done, Stopped, Failed };

// Writes what waits for the printer. While it takes nothing (a printer or a
// spooler that does not keep up) the keyboard is watched, so that X still
// asks whether to stop and a termination signal still takes effect. Done,
// Stopped or Failed. Stopped, the line the printer has begun stays in
// p.out, to be finished with the closing form feed; the rest is dropped.
PageEnd flush(Printing& p) {
  PageEnd end = PageEnd::Done;
  int idle = 0;  // waits in a row in which the printer took nothing
  size_t at = 0;
  bool line_begun = false;
  while (at < p.out.size() && end == PageEnd::Done) {
    long n = p.printer.write_available(p.out.data() + at, static_cast<long>(p.out.size() - at));
    // A line begun is given a while to be finished before the keyboard (and
    // a signal) is looked at, so that a slow printer gets whole lines.
    line_begun = at > 0 && p.out[at - 1] != '\n' && p.out[at - 1] != '\f';
    if (n < 0) {
      end = PageEnd::Failed;
    } else if (n > 0) {
      at += n;
      idle = 0;
    } else if (!(line_begun && idle < LINE_PATIENCE) && to_capital(poll_key()) == 'X' &&
               confirm_abort()) {
      end = PageEnd::Stopped;
    } else if (p.printer.wait_writable(PRINTER_WAIT_MS) < 0) {
      end = PageEnd::Failed;
    } else {
      idle++;
    }
  }
  if (end == PageEnd::Stopped && line_begun) {
    const size_t line_end = p.out.find_first_of("\n\f", at);
    p.out = p.out.substr(at, line_end == std::string::npos ? line_end : line_end + 1 - at);
  } else {
    p.out.clear();
  }
  return end;
}

// The next record, or nullptr at the end of the file or when the reading
// failed.
const char* read_next(Printing& p) {
  if (p.next == p.in_block) {
    const long wanted = static_cast<long>(p.block.size());
    long got = p.records.read(p.block.data(), wanted);
    // A short read can only reach the file's end: more bytes after one mean
    // the reading failed.
    if (got > 0 && p.after_short) got = -1;
    p.read_failed = got == -1;
    if (got <= 0) return nullptr;
    p.after_short = got < wanted;
    // The end of a partial record is blank on paper.
    p.in_block = (got + p.length - 1) / p.length;
    std::fill(p.block.begin() + got, p.block.begin() + p.in_block * p.length, ' ');
    p.next = 0;
  }
  return &p.block[p.next++ * p.length];
}

// After every so many records: Done to go on, or how the report ends when
// X was pressed. What is printed so far goes to the printer before the
// question.
PageEnd look_at_keyboard(Printing& p) {
  if (++p.since_poll < POLL_EVERY) return PageEnd::Done;
  p.since_poll = 0;
  if (to_capital(poll_key()) != 'X') return PageEnd::Done;
  PageEnd flushed = flush(p);
  if (flushed != PageEnd::Done) return flushed;
  return confirm_abort() ? PageEnd::Stopped : PageEnd::Done;
}

// One page: its header, then a line for each record taken, until the page is
// full, the file ends, the user stops or the printer fails.
PageEnd print_page(Printing& p, int page) {
  p.out += page_header(p.layout, p.text, page, p.width);
  long page_lines = 10 + p.lines_per_record;
  for (;;) {
    const char* record = read_next(p);
    if (record && (!p.selection || p.selection->selected(record, static_cast<int>(p.length)))) {
      if (p.text.identity())
        p.line.add(p.out, record);
      else
        add_record_line(p.layout, p.text, p.out, record);
    }
    PageEnd end = p.out.size() >= PRINTER_BUFFER ? flush(p) : PageEnd::Done;
    if (end == PageEnd::Done) end = look_at_keyboard(p);
    if (end != PageEnd::Done) return end;
    // A selective report never fills a page.
    if (!p.selection) page_lines += p.lines_per_record;
    if (!record) return PageEnd::Done;
    if (page_lines >= 58) return PageEnd::Full;
  }
}

}  // namespace

void print_report(std::unique_ptr<File>& records, int length, const ReportLayout& layout,
                  const RecordSelection* selection, const PrinterText& text) {
  std::unique_ptr<File> printer = file_system().open(PRINTER_NAME, OpenMode::Append);
  if (!printer) {
    records.reset();
    show_record_error(PRINTER_OPEN_ERROR);
    return;
  }
  const long width = layout.total_width();
  Printing p{*records,
             *printer,
             layout,
             selection,
             text,
             length,
             std::vector<char>(std::max(1L, READ_AHEAD / length) * length),
             0,
             0,
             LineLayout(layout),
             "",
             width,
             (width + 79) / 80};
  PageEnd end;
  int page = 0;
  while ((end = print_page(p, ++page)) == PageEnd::Full) p.out += '\f';
  // Every report ends with one form feed, also when it was stopped: after
  // the line the printer had begun, waiting for the printer as every write
  // does. Stopped again while the printer takes nothing, it is given up.
  p.out += '\f';
  bool write_failed = end == PageEnd::Failed || flush(p) == PageEnd::Failed;
  bool read_failed = p.read_failed;
  records.reset();
  if (printer->close() != 0) write_failed = true;
  if (write_failed)
    show_record_error(PRINTER_WRITE_ERROR);
  else if (read_failed)
    show_record_error(READ_ERROR);
}

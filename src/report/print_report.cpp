#include "report/print_report.h"

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/input.h"
#include "machine/cores.h"
#include "opening/record_screen.h"
#include "report/pages_ahead.h"
#include "report/report_pages.h"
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

namespace {

constexpr int PRINTER_WAIT_MS = 50;
constexpr int LINE_PATIENCE = 20;  // waits: a second

struct Printing {
  PrinterOutput& printer;
  ReportPages& pages;
  PagesAhead* ahead;     // nullptr: the pages are laid out between the writes
  std::string out = {};  // what waits for the printer with the closing form feed
  Status read = {};      // the read of the records that failed, ending them
};

// Writes bytes to the printer. While it takes nothing (a printer or a
// spooler that does not keep up) the keyboard is watched, so that X still
// asks whether to stop and a termination signal still takes effect. Ok,
// Stopped, or the printer's failure. Stopped, the line the printer has
// begun is left in p.out, to be finished with the closing form feed; the
// rest is dropped.
Status write_watching_keys(Printing& p, std::string_view bytes) {
  Status end;
  int idle = 0;  // waits in a row in which the printer took nothing
  size_t at = 0;
  bool line_begun = false;
  while (at < bytes.size() && end.is_ok()) {
    Result<long> n =
        p.printer.write_available(bytes.data() + at, static_cast<long>(bytes.size() - at));
    // A line begun is given a while to be finished before the keyboard (and
    // a signal) is looked at, so that a slow printer gets whole lines.
    line_begun = at > 0 && bytes[at - 1] != '\n' && bytes[at - 1] != '\f';
    if (!n.is_ok()) {
      end = n.status();
    } else if (*n > 0) {
      at += *n;
      idle = 0;
    } else if (!(line_begun && idle < LINE_PATIENCE) && to_capital(poll_key()) == 'X' &&
               confirm_abort()) {
      end = Status::stopped();
    } else if (Result<bool> waited = p.printer.wait_writable(PRINTER_WAIT_MS); !waited.is_ok()) {
      end = waited.status();
    } else {
      idle++;
    }
  }
  if (end.code() == Status::Code::Stopped && line_begun) {
    const size_t line_end = bytes.find_first_of("\n\f", at);
    p.out = std::string(
        bytes.substr(at, line_end == std::string_view::npos ? line_end : line_end + 1 - at));
  } else {
    p.out.clear();
  }
  return end;
}

// The pages block by block, until the records end, X then Y, or the printer
// fails. At each look at the keyboard an X has what is printed so far go to
// the printer before the question. The last block's bytes are left in p.out.
Status print_pages(Printing& p) {
  ReportBlock block;
  for (;;) {
    if (p.ahead)
      p.ahead->next(block);
    else
      p.pages.lay_out(block);
    const std::string_view bytes = block.bytes.view();
    size_t printed = 0;
    for (size_t look : block.keyboard_checks) {
      if (to_capital(poll_key()) != 'X') continue;
      Status end = write_watching_keys(p, bytes.substr(printed, look - printed));
      printed = look;
      if (!end.is_ok()) return end;
      if (confirm_abort()) return Status::stopped();
    }
    if (block.last) {
      p.read = block.read;
      p.out = bytes.substr(printed);
      return {};
    }
    Status end = write_watching_keys(p, bytes.substr(printed));
    if (!end.is_ok()) return end;
  }
}

// Prints the pages and the closing form feed: the printer's failure, where
// it failed; a stop is no failure.
Status print_to_the_form_feed(Printing& p) {
  Status end = print_pages(p);
  // Every report ends with one form feed, also when it was stopped: after
  // the line the printer had begun, waiting for the printer as every write
  // does. Stopped again while the printer takes nothing, it is given up.
  p.out += '\f';
  if (end.is_ok()) {
    // The last block (all of a report of one block, most reports) goes with
    // the form feed and is written as every other block, so that a stop
    // while the printer takes nothing keeps the line it has begun.
    const std::string last = std::move(p.out);
    end = write_watching_keys(p, last);
    if (end.code() != Status::Code::Stopped) return end;
    p.out += '\f';
  }
  if (end.code() != Status::Code::Stopped) return end;
  Status closing = write_watching_keys(p, p.out);
  return closing.code() == Status::Code::Stopped ? Status() : closing;
}

}  // namespace

void print_report(std::unique_ptr<File>& records, int length, const ReportLayout& layout,
                  const RecordSelection* selection, const PrinterText& text) {
  Result<std::unique_ptr<PrinterOutput>> opened = file_system().open_printer(PRINTER_NAME);
  if (!opened.is_ok()) {
    records.reset();
    show_record_error(PRINTER_OPEN_ERROR);
    return;
  }
  std::unique_ptr<PrinterOutput> printer = std::move(*opened);
  ReportPages pages(*records, length, layout, selection, text);
  Printing p{.printer = *printer, .pages = pages, .ahead = nullptr};
  std::optional<PagesAhead> ahead;
  if (usable_cores() > 1) p.ahead = &ahead.emplace(pages);
  Status printed = print_to_the_form_feed(p);
  // The thread is done with the record file before the file is closed.
  ahead.reset();
  records.reset();
  if (Status closed = printer->close(); printed.is_ok()) printed = closed;
  if (!printed.is_ok())
    show_record_error(PRINTER_WRITE_ERROR);
  else if (!p.read.is_ok())
    show_record_error(READ_ERROR);
}

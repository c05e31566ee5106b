#include "report/print_report.h"

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "dbfile/record_file.h"
#include "dbfile/schema.h"
#include "report/record_selection.h"
#include "report/report_layout.h"

static const char* const PRINTER_OPEN_ERROR = "*** CANNOT OPEN PRINTER (prn) ***";
static const char* const PRINTER_WRITE_ERROR = "*** ERROR WRITING TO PRINTER ***";

int confirm_start_printing(std::unique_ptr<File>& records) {
  clear_window(3, 0, 24, 79);
  set_cursor(22, 0);
  draw_rule();
  put_char('\n');
  put_text("                  Press <X> to Abort, <ENTER> to begin printing");
  for (;;) {
    int key = read_menu_key();
    if (key == 'X' || key == 'x') {
      records.reset();
      return 1;
    }
    if (key == KEY_ENTER) break;
  }
  set_cursor(24, 0);
  clear_to_eol();
  set_cursor(24, 0);
  put_text("                               Press <X> to Abort");
  clear_window(3, 0, 21, 79);
  set_cursor(11, 0);
  put_text("                                 Printing.......");
  return 0;
}

int confirm_abort() {
  set_cursor(11, 0);
  clear_to_eol();
  set_cursor(21, 0);
  put_text("                     Abort and return to Main Menu (Y/N?) ");
  cursor_on();
  int key;
  do key = to_capital_key(read_menu_key());
  while (key != 'Y' && key != 'N');
  cursor_off();
  if (key == 'Y') return 1;
  set_cursor(21, 0);
  clear_to_eol();
  set_cursor(11, 35);
  put_text("Printing.......");
  return 0;
}

// The total print width W.
static long total_width() {
  long w = 0;
  for (int k = 0; k < column_count; k++) w += report_columns[k].print_width;
  return w;
}

// The head of a page: the page number, the date, the centred heading and the
// column headings.
static std::string page_header(int page, long width) {
  std::string out = "\n\nPage " + std::to_string(page) + "\r\n";
  out += report_date;
  out += "\r\n\r\n\r\n";
  long h = static_cast<long>(std::strlen(report_heading));
  long spaces = ((width > 80 ? 80 : width) - h) / 2;
  if (spaces > 0) out.append(spaces, ' ');
  out += report_heading;
  out += "\n\n\n";
  for (int k = 0; k < column_count; k++) {
    const ReportColumn& c = report_columns[k];
    long length = static_cast<long>(std::strlen(c.heading));
    out.append(c.heading, std::min<long>(length, c.print_width));
    if (c.data_width == c.print_width) out += ' ';
    if (c.print_width > length) out.append(c.print_width - length, ' ');
  }
  out += "\r\n\r\n";
  return out;
}

static std::string record_line(const char* record) {
  std::string out;
  for (int k = 0; k < column_count; k++) {
    const ReportColumn& c = report_columns[k];
    out.append(record + c.offset, c.data_width);
    if (c.data_width == c.print_width) out += ' ';
    out.append(c.print_width - c.data_width, ' ');
  }
  out += '\n';
  return out;
}

static bool send(File& printer, const std::string& bytes) {
  return printer.write(bytes.data(), static_cast<long>(bytes.size())) ==
         static_cast<long>(bytes.size());
}

namespace {

struct Printing {
  File& records;
  File& printer;
  std::vector<char> record;
  long width, lines_per_record;
  bool after_short = false, read_failed = false;
};

enum class PageEnd { Full, Done, Stopped, Failed };

// Reads the next record into the buffer; false at the end of the file or
// when the reading failed.
bool read_next(Printing& p) {
  const long length = static_cast<long>(p.record.size());
  long got = p.records.read(p.record.data(), length);
  // A short record can only be the file's last: more bytes after one mean
  // the reading failed.
  if (got > 0 && p.after_short) got = -1;
  p.read_failed = got == -1;
  if (got <= 0) return false;
  // The end of a partial record is blank on paper.
  if (got < length) {
    std::fill(p.record.begin() + got, p.record.end(), ' ');
    p.after_short = true;
  }
  return true;
}

// One page: its header, then a line for each record taken, until the page is
// full, the file ends, the user stops or the printer fails.
PageEnd print_page(Printing& p, int page) {
  if (!send(p.printer, page_header(page, p.width))) return PageEnd::Failed;
  long page_lines = 10 + p.lines_per_record;
  for (;;) {
    bool was_read = read_next(p);
    if (was_read && (select_mode == 'A' || record_selected(p.record.data(), static_cast<int>(p.record.size()))) &&
        !send(p.printer, record_line(p.record.data())))
      return PageEnd::Failed;
    if (to_capital_key(poll_key()) == 'X' && confirm_abort()) return PageEnd::Stopped;
    // A selective report never fills a page.
    if (select_mode != 'S') page_lines += p.lines_per_record;
    if (!was_read) return PageEnd::Done;
    if (page_lines >= 58) return PageEnd::Full;
  }
}

}  // namespace

void print_report(std::unique_ptr<File>& records) {
  std::unique_ptr<File> printer = file_system().open(PRINTER_NAME, OpenMode::Append);
  if (!printer) {
    records.reset();
    show_record_error(PRINTER_OPEN_ERROR);
    return;
  }
  const long width = total_width();
  Printing p{*records, *printer, std::vector<char>(record_length(), ' '), width, (width + 79) / 80};
  PageEnd end;
  int page = 0;
  while ((end = print_page(p, ++page)) == PageEnd::Full)
    if (!send(*printer, "\f")) {
      end = PageEnd::Failed;
      break;
    }
  // Every report ends with one form feed, also when it was stopped.
  bool write_failed = end == PageEnd::Failed || !send(*printer, "\f");
  bool read_failed = p.read_failed;
  records.reset();
  if (printer->close() != 0) write_failed = true;
  if (write_failed)
    show_record_error(PRINTER_WRITE_ERROR);
  else if (read_failed)
    show_record_error(READ_ERROR);
}

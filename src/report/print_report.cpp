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

// Items 1 to 5 of a page: the page number, the date, the centred heading and
// the column headings.
static std::string page_header(int page, long width, long lines_per_record) {
  (void)lines_per_record;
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

void print_report(std::unique_ptr<File>& records) {
  const int length = record_length();
  std::vector<char> record(length, ' ');
  std::unique_ptr<File> printer = file_system().open(PRINTER_NAME, OpenMode::Append);
  if (!printer) {
    records.reset();
    show_record_error(PRINTER_OPEN_ERROR);
    return;
  }
  const long width = total_width();
  const long lines_per_record = (width + 79) / 80;
  bool read_failed = false, write_failed = false, after_short = false;
  int page = 0;
  for (bool more = true; more && !write_failed;) {
    write_failed = !send(*printer, page_header(++page, width, lines_per_record));
    long page_lines = 10 + lines_per_record;
    for (;;) {
      long got = write_failed ? 0 : records->read(record.data(), length);
      // A short record can only be the file's last: more bytes after one
      // mean the reading failed.
      if (got > 0 && after_short) got = -1;
      bool was_read = got != 0 && got != -1;
      read_failed = got == -1;
      // The end of a partial record is blank on paper.
      if (was_read && got < length) {
        std::fill(record.begin() + got, record.end(), ' ');
        after_short = true;
      }
      if (was_read && (select_mode == 'A' || record_selected(record.data(), length)))
        write_failed = !send(*printer, record_line(record.data()));
      int key = to_capital_key(poll_key());
      if (key == 'X' && confirm_abort()) {
        more = false;
        break;
      }
      if (select_mode != 'S') page_lines += lines_per_record;
      if (was_read && !write_failed && page_lines < 58) continue;
      more = was_read && !write_failed;
      if (more) write_failed = !send(*printer, "\f");
      break;
    }
  }
  if (!write_failed) write_failed = !send(*printer, "\f");
  records.reset();
  if (printer->close() != 0) write_failed = true;
  if (write_failed)
    show_record_error(PRINTER_WRITE_ERROR);
  else if (read_failed)
    show_record_error(READ_ERROR);
}

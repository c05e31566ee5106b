// Menu choice 3: lays out a report, chooses its records and prints it.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/input.h"
#include "dbfile/schema.h"
#include "opening/field_prompt.h"
#include "opening/open_database.h"
#include "opening/record_screen.h"
#include "report/print_report.h"
#include "report/record_selection.h"
#include "report/report.h"
#include "report/report_layout.h"

char report_heading[41];
char report_date[9];
ReportColumn report_columns[MAX_COLUMNS];
int column_count;

static void read_report_heading() {
  std::memset(report_heading, 0, sizeof report_heading);
  cursor_on();
  std::string text;
  read_plain_field(text, 40, Accept::Printable, true);
  cursor_off();
  if (text.empty()) text = " ";
  std::memcpy(report_heading, text.data(), text.size());
}

static void read_date() {
  do {
    put_at(8, 10, "DATE: ");
    cursor_on();
    report_date[0] = '\0';
    read_line("%8s", report_date);
    cursor_off();
  } while (report_date[0] == '\0');
}

static void invalid_column_field() {
  show_message_at(8, 0, "*** INVALID FIELD NAME ***");
  set_cursor(8, 0);
  clear_to_eol();
  set_cursor(7, 16);
  clear_to_eol();
}

// Asks for column k (from 1); false when its field was left empty.
static bool read_column(int k, ReportColumn& c) {
  clear_window(3, 0, 21, 79);
  char prompt[32];
  std::snprintf(prompt, sizeof prompt, "Print Field #%d: ", k);
  int width;
  if (!ask_field_name(0, prompt, c.field_name, &c.offset, &width, invalid_column_field))
    return false;
  c.data_width = width;
  put_at(8, 9, "Width: ");
  cursor_on();
  // At most the column's 16 bits; a larger answer is taken as none.
  long answer = 0;
  read_line("%ld", &answer);
  c.print_width = answer <= MAX_PRINT_WIDTH ? static_cast<int>(answer) : 0;
  cursor_off();
  // No number, 0 or a negative one: the column is as wide as the field.
  if (c.print_width <= 0) c.print_width = width;
  if (c.data_width > c.print_width) c.data_width = c.print_width;
  put_at(9, 7, "Heading: ");
  cursor_on();
  c.heading[0] = '\0';
  read_line("%15s", c.heading);
  cursor_off();
  if (c.heading[0] == '\0') {
    std::strcpy(c.heading, c.field_name);
    c.heading[c.data_width < 15 ? c.data_width : 15] = '\0';
  }
  if (static_cast<int>(std::strlen(c.heading)) > c.print_width) c.heading[c.data_width] = '\0';
  return true;
}

int print_records() {
  if (start_record_screen(33, "PRINT RECORDS") == 0) return 0;
  cursor_off();
  std::unique_ptr<File> records = open_record_file(OpenMode::Read, false);
  if (!records) return 0;
  clear_window(3, 0, 21, 79);
  set_cursor(7, 0);
  put_text("REPORT HEADING: ");
  read_report_heading();
  read_date();
  column_count = 0;
  while (column_count < MAX_COLUMNS && read_column(column_count + 1, report_columns[column_count]))
    column_count++;
  if (column_count == 0) return 0;
  if (choose_record_scope() == 0 && read_selection() != 0) return 0;
  cursor_off();
  if (confirm_start_printing(records) != 0) return 0;
  print_report(records);
  return 0;
}

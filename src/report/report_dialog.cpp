// The report layout dialog of menu choice 3: heading, date and columns.
#include "report/report_dialog.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/input.h"
#include "opening/field_prompt.h"

static std::string read_report_heading(const CodePage& code_page) {
  cursor_on();
  std::string text;
  read_plain_field(text, 40, {.capitals = true, .code_page = &code_page});
  cursor_off();
  return text.empty() ? " " : text;
}

static std::string read_date() {
  for (;;) {
    put_at(8, 10, "DATE: ");
    cursor_on();
    std::string date = read_line_word(8);
    cursor_off();
    if (!date.empty()) return date;
  }
}

static void invalid_column_field() {
  show_message_at(8, 0, "*** INVALID FIELD NAME ***");
  set_cursor(8, 0);
  clear_to_eol();
  set_cursor(7, 16);
  clear_to_eol();
}

// Asks for column k (from 1); none when its field was left empty.
static std::optional<ReportColumn> read_column(const Database& db, int k) {
  clear_work_area();
  const std::string prompt = "Print Field #" + std::to_string(k) + ": ";
  std::optional<ChosenField> field = ask_field_name(db, 0, prompt.c_str(), invalid_column_field);
  if (!field) return std::nullopt;
  ReportColumn c;
  c.field_name = field->name;
  c.offset = field->offset;
  c.data_width = field->width;
  put_at(8, 9, "Width: ");
  cursor_on();
  // At most the column's 16 bits; a larger answer is taken as none.
  const long answer = read_line_number().value_or(0);
  c.print_width = answer <= MAX_PRINT_WIDTH ? static_cast<int>(answer) : 0;
  cursor_off();
  // No number, 0 or a negative one: the column is as wide as the field.
  if (c.print_width <= 0) c.print_width = field->width;
  if (c.data_width > c.print_width) c.data_width = c.print_width;
  put_at(9, 7, "Heading: ");
  cursor_on();
  c.heading = read_line_word(15, &db.code_page());
  cursor_off();
  if (c.heading.empty()) c.heading = c.field_name.substr(0, std::min(c.data_width, 15));
  if (static_cast<int>(c.heading.size()) > c.print_width) c.heading.resize(c.data_width);
  return c;
}

ReportLayout read_report_layout(const Database& db) {
  clear_work_area();
  set_cursor(7, 0);
  put_text("REPORT HEADING: ");
  ReportLayout layout;
  layout.report_heading = read_report_heading(db.code_page());
  layout.report_date = read_date();
  while (layout.report_columns.size() < MAX_COLUMNS) {
    std::optional<ReportColumn> column =
        read_column(db, static_cast<int>(layout.report_columns.size()) + 1);
    if (!column) break;
    layout.report_columns.push_back(*column);
  }
  return layout;
}

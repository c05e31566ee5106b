/*
 * Asks which records a report takes: all, or those where one field compares with typed criteria as
 * a chosen operator says. read_selection goes from field to operator to criteria, and gives up
 * with no selection when the field or operator is missing. A rejected answer is erased along with
 * its message, while its prompt stays for the next try.
 */
#include "report/record_selection.h"

#include <string>

#include "console/console.h"
#include "console/input.h"
#include "opening/field_prompt.h"
#include "text/capitals.h"

static void clear_row_from(int row, int col) {
  set_cursor(row, col);
  clear_to_eol();
}

RecordScope choose_record_scope() {
  cursor_off();
  clear_work_area();
  set_cursor(7, 0);
  put_text("<A>ll Records or <S>elective Records: ");
  cursor_on();
  // Any key but S, in either case, means all records.
  const bool selective = to_capital(read_key()) == 'S';
  cursor_off();
  clear_row_from(11, 0);
  return selective ? RecordScope::Selective : RecordScope::All;
}

static void show_operator_legend() {
  cursor_off();
  set_cursor(21, 0);
  draw_rule();
  put_at(23, 7, "<LT> = LESS THAN  <MT> = MORE THAN  <EQ> = EQUAL  <NE> = NOT EQUAL");
  put_at(24, 14, "<LE> = LESS THAN OR EQUAL  <ME> = MORE THAN OR EQUAL");
}

static std::string read_criteria(const CodePage& code_page) {
  cursor_on();
  std::string text;
  read_plain_field(text, 39, {.code_page = &code_page});
  cursor_off();
  return text;
}

static void invalid_select_field() {
  show_message_at(8, 0, "*** INVALID FIELD NAME ***");
  clear_row_from(8, 0);
  clear_row_from(7, 20);
}

// The operator, asked until it is one of the six: none when the answer was
// empty.
static std::optional<SelectOperator> read_operator() {
  for (;;) {
    show_operator_legend();
    put_at(8, 4, "Enter Operator: ");
    cursor_on();
    // Capitals first, so that "lt" is looked up as "LT".
    const std::string typed = capitals(read_line_word(2));
    cursor_off();
    if (typed.empty()) return std::nullopt;
    if (std::optional<SelectOperator> op = select_operator_named(typed)) return op;
    show_message_at(9, 0, "*** ILLEGAL OPERATOR ***");
    clear_row_from(9, 0);
    // The prompt starts at column 4 and is 16 characters long, so column 20 is where the answer
    // begins.
    clear_row_from(8, 20);
  }
}

std::optional<RecordSelection> read_selection(const Database& db) {
  clear_work_area();
  std::optional<ChosenField> field =
      ask_field_name(db, 0, "Enter Select Field: ", invalid_select_field);
  if (!field) {
    cursor_off();
    return std::nullopt;
  }
  std::optional<SelectOperator> op = read_operator();
  if (!op) return std::nullopt;
  put_at(9, 4, "Enter Criteria: ");
  // Empty criteria do not give up the selection, as an empty operator does.
  return RecordSelection{field->name, field->offset, *op, read_criteria(db.code_page())};
}

#include "report/record_selection.h"

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/input.h"
#include "dbfile/schema.h"
#include "opening/field_prompt.h"

char select_mode = 'A';
char select_field_name[16];
int select_offset;
char select_operator_text[3];
SelectOperator select_op;
char select_criteria[41];

// As typed, in the order of SelectOperator after NO_OPERATOR.
static const char* const operators[] = {"LT", "MT", "EQ", "NE", "LE", "ME"};

static void clear_row_from(int row, int col) {
  set_cursor(row, col);
  clear_to_eol();
}

int choose_record_scope() {
  cursor_off();
  clear_window(3, 0, 21, 79);
  set_cursor(7, 0);
  put_text("<A>ll Records or <S>elective Records: ");
  cursor_on();
  select_mode = static_cast<char>(to_capital_key(read_key()));
  if (select_mode != 'S') select_mode = 'A';
  cursor_off();
  clear_row_from(11, 0);
  return select_mode == 'A';
}

static void show_operator_legend() {
  cursor_off();
  set_cursor(21, 0);
  draw_rule();
  put_at(23, 7, "<LT> = LESS THAN  <MT> = MORE THAN  <EQ> = EQUAL  <NE> = NOT EQUAL");
  put_at(24, 14, "<LE> = LESS THAN OR EQUAL  <ME> = MORE THAN OR EQUAL");
}

static void read_criteria() {
  std::memset(select_criteria, 0, 40);
  cursor_on();
  std::string text;
  read_plain_field(text, 39, Accept::Printable, false);
  cursor_off();
  std::memcpy(select_criteria, text.data(), text.size());
}

static void invalid_select_field() {
  show_message_at(8, 0, "*** INVALID FIELD NAME ***");
  clear_row_from(8, 0);
  clear_row_from(7, 20);
}

int read_selection() {
  clear_window(3, 0, 21, 79);
  int width;
  if (!ask_field_name(0, "Enter Select Field: ", select_field_name, &select_offset, &width,
                      invalid_select_field)) {
    cursor_off();
    return 1;
  }
  for (;;) {
    show_operator_legend();
    put_at(8, 4, "Enter Operator: ");
    cursor_on();
    select_operator_text[0] = '\0';
    read_line("%2s", select_operator_text);
    cursor_off();
    for (char* p = select_operator_text; *p; p++) *p = to_capital(*p);
    if (select_operator_text[0] == '\0') return 1;
    select_op = NO_OPERATOR;
    for (int k = 0; k < 6 && select_op == NO_OPERATOR; k++)
      if (std::strcmp(select_operator_text, operators[k]) == 0)
        select_op = static_cast<SelectOperator>(OP_LT + k);
    if (select_op != NO_OPERATOR) break;
    show_message_at(9, 0, "*** ILLEGAL OPERATOR ***");
    clear_row_from(9, 0);
    clear_row_from(8, 20);
  }
  put_at(9, 4, "Enter Criteria: ");
  read_criteria();
  return 0;
}

// <0, 0 or >0 as the record's bytes at select_offset come before, equal or
// after the criteria, over the criteria's length. Positions past the end of
// the record count as lower than any byte.
static int compare_with_criteria(const unsigned char* record, int length) {
  const unsigned char* criteria = reinterpret_cast<const unsigned char*>(select_criteria);
  size_t n = std::strlen(select_criteria);
  if (n == 0) n = 1;  // an empty criteria: the field's first byte against NUL
  for (size_t i = 0; i < n; i++) {
    long at = select_offset + static_cast<long>(i);
    if (at >= length) return -1;
    if (record[at] != criteria[i]) return record[at] < criteria[i] ? -1 : 1;
  }
  return 0;
}

bool record_selected(const char* record, int length) {
  int c = compare_with_criteria(reinterpret_cast<const unsigned char*>(record), length);
  switch (select_op) {
    case OP_LT:
      return c < 0;
    case OP_MT:
      return c > 0;
    case OP_EQ:
      return c == 0;
    case OP_NE:
      return c != 0;
    case OP_LE:
      return c <= 0;
    case OP_ME:
      return c >= 0;
    case NO_OPERATOR:
      break;
  }
  return false;
}

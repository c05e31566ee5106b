// Which records a report takes: all, or those whose one field compares with a
// typed criteria as the chosen operator says.
#pragma once

extern char select_mode;  // 'A' or 'S'
extern char select_field_name[16];
extern int select_offset;
extern char select_operator_text[3];
// The comparisons a selective report offers, numbered as typed in the legend.
enum SelectOperator { NO_OPERATOR, OP_LT, OP_MT, OP_EQ, OP_NE, OP_LE, OP_ME };
extern SelectOperator select_op;  // NO_OPERATOR while none is given
extern char select_criteria[41];

// 1 for all records, 0 for a selective report.
int choose_record_scope();
// 0 when the selection is complete, 1 when the user left it empty.
int read_selection();
// Whether the report takes the record (length bytes).
bool record_selected(const char* record, int length);

// The layout of a report, as the dialog of menu choice 3 collects it.
#pragma once

constexpr int MAX_COLUMNS = 10;
constexpr int MAX_PRINT_WIDTH = 32767;

struct ReportColumn {
  char heading[16];     // as typed, or the field name cut to data_width
  char field_name[16];  // as typed, in capitals
  int data_width;       // bytes of the field a record line prints
  int offset;           // the field's offset within a record
  int print_width;      // the column's width on paper
};

extern char report_heading[41];  // in capitals; never empty
extern char report_date[9];      // as typed; never empty
extern ReportColumn report_columns[MAX_COLUMNS];
extern int column_count;

// The layout of a report, as the dialog of menu choice 3 collects it and the
// printer takes it.
#pragma once

#include <string>
#include <vector>

constexpr int MAX_COLUMNS = 10;
constexpr int MAX_PRINT_WIDTH = 32767;

struct ReportColumn {
  std::string heading;     // as typed, or the field name cut to data_width
  std::string field_name;  // as typed, in capitals
  int data_width = 0;      // bytes of the field a record line prints
  int offset = 0;          // the field's offset within a record
  int print_width = 0;     // the column's width on paper
};

struct ReportLayout {
  std::string report_heading;  // in capitals; never empty
  std::string report_date;     // as typed; never empty
  std::vector<ReportColumn> report_columns;

  // The total print width W: the columns' widths added up.
  long total_width() const;
};

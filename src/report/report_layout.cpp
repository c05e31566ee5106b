/*
 * Measures a report's width from its columns.
 */
#include "report/report_layout.h"

// Zero without columns; omits the blank printed where data_width equals print_width.
long ReportLayout::total_width() const {
  long width = 0;
  for (const ReportColumn& column : report_columns) width += column.print_width;
  return width;
}

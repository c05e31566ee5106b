// The last stage of a report: the go-ahead, then the pages to the printer.
#pragma once

#include <memory>

#include "dbfile/file_io.h"
#include "report/printer_text.h"
#include "report/record_selection.h"
#include "report/report_layout.h"

// The printer: the file prn in the working directory, appended to, so that
// it may be a link to a printer device or a FIFO read by a spooler.
constexpr const char* PRINTER_NAME = "prn";

// The go-ahead: true to print, false when the user declined.
bool confirm_start_printing();
// Prints the report from the record file's first record (records of length
// bytes), every record or those the selection takes, the values and the
// heading as text has them; then closes the file.
void print_report(std::unique_ptr<File>& records, int length, const ReportLayout& layout,
                  const RecordSelection* selection, const PrinterText& text = {});

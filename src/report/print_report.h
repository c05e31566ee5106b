// The last stage of a report: the go-ahead, then the pages to the printer.
#pragma once

#include <memory>

#include "dbfile/file_io.h"

// The printer: the file prn in the working directory, appended to, so that
// it may be a link to a printer device or a FIFO read by a spooler.
constexpr const char* PRINTER_NAME = "prn";

// 0 to print; 1 when the user declined (the record file is closed then).
int confirm_start_printing(std::unique_ptr<File>& records);
// Prints the report from the record file's first record, then closes it.
void print_report(std::unique_ptr<File>& records);

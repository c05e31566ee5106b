// The report layout dialog: what a report prints and how.
#pragma once

#include "dbfile/database.h"
#include "report/report_layout.h"

// Asks for the heading (row 7), the date (row 8) and up to ten columns, each
// a field, a print width and a column heading, in the work area of the
// database's record screen. The layout as answered; no columns when the
// first field was left empty, which means no report.
ReportLayout read_report_layout(const Database& db);

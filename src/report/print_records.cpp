// Menu choice 3: lays out a report, chooses its records and prints it.
#include <optional>

#include "console/console.h"
#include "opening/record_screen.h"
#include "report/print_report.h"
#include "report/record_selection.h"
#include "report/report.h"
#include "report/report_dialog.h"

void print_records() {
  std::optional<Database> db = start_record_screen(33, "PRINT RECORDS");
  if (!db) return;
  cursor_off();
  // The record file is looked at first, so that one that cannot be had is
  // said before the questions; it is held, under the readers' lock, only
  // for the report itself, never while a person answers.
  if (!open_record_file(*db, OpenMode::Read)) return;
  const ReportLayout layout = read_report_layout(*db);
  if (layout.report_columns.empty()) return;
  std::optional<RecordSelection> selection;
  if (choose_record_scope() == RecordScope::Selective) {
    selection = read_selection(*db);
    if (!selection) return;
  }
  cursor_off();
  if (!confirm_start_printing()) return;
  std::unique_ptr<File> records = open_record_file(*db, OpenMode::Read);
  if (!records) return;
  print_report(records, db->record_length(), layout, selection ? &*selection : nullptr,
               PrinterText::for_code_page(db->code_page()));
}

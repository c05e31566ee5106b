// A report's pages as printer bytes, laid out from the record file a block
// at a time: the printer is written a block at once, and the next can be
// laid out while it is.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/file_io.h"
#include "report/printer_text.h"
#include "report/record_selection.h"
#include "report/report_layout.h"

// A block ends after the record line that brings it to this many bytes, or
// where the file ends: few writes for a long report.
constexpr size_t PRINTER_BUFFER = 1024UL * 1024;
// The keyboard is looked at after this many records read, printed or not:
// often enough for an X to be answered at once.
constexpr long POLL_EVERY = 256;

// Bytes for the printer, laid in place: room is asked for, filled, then
// kept. The room has slack past what is asked, for writes in pieces.
class PrinterBytes {
 public:
  static constexpr size_t SLACK = 16;

  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }
  char* room(size_t n);
  void keep(size_t n) { size_ += n; }
  void append(std::string_view bytes);

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

struct ReportBlock {
  PrinterBytes bytes;
  // Where in bytes the keyboard is looked at, in order.
  std::vector<size_t> keyboard_checks;
  bool last = false;  // the report's records end in this block
  Status read;        // and, where it failed, the read that ended them
};

class ReportPages {
 public:
  // The report of the records that follow in the file (of length bytes
  // each), every one or those the selection takes.
  ReportPages(File& records, long length, const ReportLayout& layout,
              const RecordSelection* selection, const PrinterText& text);
  // Lays out the next block in place of what block held.
  void lay_out(ReportBlock& block);

 private:
  Result<bool> read_more();
  char* lay_line(char* at, const char* record) const;
  void add_text_line(PrinterBytes& out, const char* record);
  long run_length(const PrinterBytes& out) const;

  File& records_;
  const long length_;
  const ReportLayout& layout_;
  const RecordSelection* selection_;  // nullptr: every record
  const PrinterText& text_;
  const long lines_per_record_;
  std::string header_tail_;  // a page's head after its number
  // A record's line where every byte prints as itself: each value, then
  // the blanks after it.
  struct Piece {
    long offset, width, blanks;
  };
  std::vector<Piece> pieces_;
  long line_length_ = 1;
  std::string line_;  // a line in a printer character set

  const long records_read_;  // bytes a read asks for, whole records
  std::vector<char> block_;  // records read ahead, with a piece's slack
  long in_block_ = 0, next_ = 0;
  bool after_short_ = false, ended_ = false;
  Status read_;  // the read that failed, which ended the records
  int page_ = 0;
  long page_lines_ = 0, since_look_ = 0;
  bool page_full_ = true;  // the next line begins a page
};

#include "report/report_pages.h"

#include <algorithm>
#include <cstring>

// Records are read this many bytes at a time, whole records.
static constexpr long READ_AHEAD = 1024L * 1024;
static constexpr long PAGE_LINES = 58;
// Values and blanks are copied in pieces of this many bytes, a move each:
// a piece may read and write up to PIECE - 1 bytes past its end, which
// the read buffer's slack, the next part of the line or the room's slack
// take.
static constexpr long PIECE = PrinterBytes::SLACK;

char* PrinterBytes::room(size_t n) {
  if (size_ + n + SLACK > capacity_) {
    const size_t capacity = std::max(2 * capacity_, size_ + n + SLACK);
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

void PrinterBytes::append(std::string_view bytes) {
  std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
  keep(bytes.size());
}

static void copy_pieces(char* to, const char* from, long n) {
  for (long i = 0; i < n; i += PIECE) std::memcpy(to + i, from + i, PIECE);
}

static void blank_pieces(char* to, long n) {
  static constexpr char BLANKS[PIECE + 1] = "                ";
  for (long i = 0; i < n; i += PIECE) std::memcpy(to + i, BLANKS, PIECE);
}

ReportPages::ReportPages(File& records, long length, const ReportLayout& layout,
                         const RecordSelection* selection, const PrinterText& text)
    : records_(records),
      length_(length),
      layout_(layout),
      selection_(selection),
      text_(text),
      lines_per_record_((layout.total_width() + 79) / 80),
      records_read_(std::max(1L, READ_AHEAD / length) * length),
      block_(records_read_ + PIECE) {
  // The head of a page: the page number, the date, the centred heading and
  // the column headings; only the number changes from page to page.
  header_tail_ = "\r\n" + layout.report_date + "\r\n\r\n\r\n";
  const long width = layout.total_width();
  const long spaces =
      ((width > 80 ? 80 : width) - static_cast<long>(layout.report_heading.size())) / 2;
  if (spaces > 0) header_tail_.append(spaces, ' ');
  text.append(header_tail_, layout.report_heading);
  header_tail_ += "\n\n\n";
  for (const ReportColumn& c : layout.report_columns) {
    const long length = static_cast<long>(c.heading.size());
    text.append(header_tail_, c.heading.data(), std::min<long>(length, c.print_width));
    if (c.data_width == c.print_width) header_tail_ += ' ';
    if (c.print_width > length) header_tail_.append(c.print_width - length, ' ');
  }
  header_tail_ += "\r\n\r\n";

  for (const ReportColumn& c : layout.report_columns) {
    const long blanks = c.print_width - c.data_width + (c.data_width == c.print_width ? 1 : 0);
    pieces_.push_back({c.offset, c.data_width, blanks});
    line_length_ += c.data_width + blanks;
  }
}

// Reads the records that follow: whether there were any; the read's failure
// ends the records as the file's end does.
Result<bool> ReportPages::read_more() {
  const Result<long> read = records_.read(block_.data(), records_read_);
  if (!read.is_ok()) return read.status();
  const long got = *read;
  // A short read can only reach the file's end: more bytes after one mean
  // the file changed under the report.
  if (got > 0 && after_short_)
    return Status::error(Status::Code::ReadFailed, "grew while it was read", records_.name());
  if (got == 0) return false;
  after_short_ = got < records_read_;
  // The end of a partial record is blank on paper.
  in_block_ = (got + length_ - 1) / length_;
  std::fill(block_.begin() + got, block_.begin() + in_block_ * length_, ' ');
  next_ = 0;
  return true;
}

// A value takes its column's data width, then blanks to the print width and
// one more where the two are equal. Bytes printed as stored go in pieces,
// left to right: what a piece writes past its end the next one overwrites,
// or the room's slack takes. This is most of a long report's work.
char* ReportPages::lay_line(char* at, const char* record) const {
  for (const Piece& p : pieces_) {
    copy_pieces(at, record + p.offset, p.width);
    at += p.width;
    blank_pieces(at, p.blanks);
    at += p.blanks;
  }
  *at = '\n';
  return at + 1;
}

// In a printer character set a byte may become several.
void ReportPages::add_text_line(PrinterBytes& out, const char* record) {
  line_.clear();
  for (const ReportColumn& c : layout_.report_columns) {
    text_.append(line_, record + c.offset, c.data_width);
    if (c.data_width == c.print_width) line_ += ' ';
    line_.append(c.print_width - c.data_width, ' ');
  }
  line_ += '\n';
  out.append(line_);
}

// The records that follow, up to the next look at the keyboard, the page's
// end, the end of what was read or the block's end: laid out as one run.
long ReportPages::run_length(const PrinterBytes& out) const {
  if (!text_.identity()) return 1;  // lines of many lengths
  long run = std::min(in_block_ - next_, POLL_EVERY - since_look_);
  if (!selection_)
    run = std::min(run, (PAGE_LINES - page_lines_ + lines_per_record_ - 1) / lines_per_record_);
  const long room = static_cast<long>(PRINTER_BUFFER - out.size());
  return std::min(run, (room + line_length_ - 1) / line_length_);
}

void ReportPages::lay_out(ReportBlock& block) {
  PrinterBytes& out = block.bytes;
  out.clear();
  block.keyboard_checks.clear();
  block.last = false;
  block.read = {};
  while (!ended_ && out.size() < PRINTER_BUFFER) {
    if (page_full_) {
      out.append(page_ > 0 ? "\f\n\nPage " : "\n\nPage ");
      out.append(std::to_string(++page_));
      out.append(header_tail_);
      page_lines_ = 10 + lines_per_record_;
      page_full_ = false;
    }
    // The read that finds the end counts as a record read.
    if (next_ == in_block_) {
      Result<bool> more = read_more();
      ended_ = !more.is_ok() || !*more;
      if (!more.is_ok()) read_ = more.status();
    }
    const long run = ended_ ? 1 : run_length(out);
    if (!ended_) {
      const char* record = &block_[next_ * length_];
      next_ += run;
      if (text_.identity()) {
        char* const start = out.room(run * line_length_);
        char* at = start;
        for (long k = 0; k < run; k++, record += length_)
          if (!selection_ || selection_->selected(record, static_cast<int>(length_)))
            at = lay_line(at, record);
        out.keep(at - start);
      } else if (!selection_ || selection_->selected(record, static_cast<int>(length_))) {
        add_text_line(out, record);
      }
    }
    since_look_ += run;
    if (since_look_ == POLL_EVERY) {
      since_look_ = 0;
      block.keyboard_checks.push_back(out.size());
    }
    // A selective report never fills a page.
    if (!selection_) page_lines_ += run * lines_per_record_;
    page_full_ = page_lines_ >= PAGE_LINES;
  }
  block.last = ended_;
  if (ended_) block.read = read_;
}

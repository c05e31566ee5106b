#include "csv/csv_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void append_csv_value(std::string& out, const char* value, size_t size, char separator,
                      bool quote_empty) {
  bool quote = (size == 0 && quote_empty) || (size > 0 && value[0] == ' ');
  for (size_t i = 0; i < size && !quote; i++)
    quote = value[i] == separator || value[i] == '"' || value[i] == '\r' || value[i] == '\n';
  if (!quote) {
    out.append(value, size);
    return;
  }
  out += '"';
  for (size_t i = 0; i < size; i++) {
    if (value[i] == '"') out += '"';
    out += value[i];
  }
  out += '"';
}

// Spaces are part of a value: none is trimmed.
static int no_space(unsigned char) { return 0; }

// libcsv grows a value's buffer as long as the value goes on: here it stops
// growing past what any value may hold, and the reading stops there.
static void* capped_realloc(void* p, size_t size) {
  if (size > MAX_VALUE_BYTES + 1024) return nullptr;
  return std::realloc(p, size);
}

CsvReader::CsvReader(Row on_row, CsvDialect dialect)
    : lazy_(dialect.lazy_quotes), on_row_(std::move(on_row)) {
  csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL);
  csv_set_space_func(&parser_, no_space);
  csv_set_delim(&parser_, static_cast<unsigned char>(dialect.separator));
  csv_set_realloc_func(&parser_, capped_realloc);
}

CsvReader::~CsvReader() { csv_free(&parser_); }

void CsvReader::on_value(void* value, size_t size, void* data) {
  CsvReader& r = *static_cast<CsvReader*>(data);
  if (!r.started_) r.row_line_ = r.line_;
  r.started_ = true;
  const char* bytes = static_cast<const char*>(value);
  r.after_cr_ = false;
  // A quoted value may hold line ends (LF, CRLF, a bare CR): the next row
  // begins further down.
  for (size_t i = 0; bytes && i < size; i++)
    r.line_ += bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n'));
  if (++r.count_ > MAX_ROW_VALUES) {
    r.beyond_empty_ = r.beyond_empty_ && size == 0;
    return;
  }
  r.values_.emplace_back(bytes ? bytes : "", bytes ? size : 0);
}

void CsvReader::on_row_end(int terminator, void* data) {
  CsvReader& r = *static_cast<CsvReader*>(data);
  if (r.started_) r.on_row_({r.row_line_, r.values_, r.count_, r.beyond_empty_});
  r.values_.clear();
  r.count_ = 0;
  r.beyond_empty_ = true;
  r.started_ = false;
  // A line ends at an LF, or at a CR not followed by one.
  if (terminator == '\r') {
    r.line_++;
    r.after_cr_ = true;
  } else if (terminator == '\n') {
    if (!r.after_cr_) r.line_++;
    r.after_cr_ = false;
  }
}

Status CsvReader::value_too_long() const {
  return Status::invalid(std::to_string(line_) + ": a value of more than " +
                         std::to_string(MAX_VALUE_BYTES) + " bytes");
}

Status CsvReader::failed(int status) const {
  const std::string where = std::to_string(line_) + ": ";
  // libcsv says the same when its buffer may not grow past the cap and
  // when the memory to grow it is not there: its size tells which.
  if (status == CSV_ENOMEM && parser_.entry_size >= MAX_VALUE_BYTES) return value_too_long();
  if (status == CSV_ENOMEM)
    return Status::invalid(where + "not enough memory to read a value of " +
                           std::to_string(parser_.entry_size) + " bytes and more");
  return Status::invalid(where +
                         "not CSV (a double quote inside a value that is not quoted, or one left "
                         "open; --lazy-quotes takes a stray one as data)");
}

Status CsvReader::feed(const char* data, size_t size) {
  static const char bom[] = "\xEF\xBB\xBF";
  // The mark may come split over pieces; anything else ends the looking.
  while (bom_seen_ < 3 && size > 0 &&
         static_cast<unsigned char>(*data) == static_cast<unsigned char>(bom[bom_seen_])) {
    bom_seen_++;
    data++;
    size--;
  }
  if (size > 0 && bom_seen_ < 3) {
    if (bom_seen_ > 0) {
      if (lazy_) {
        if (Status parsed = parse_lazily(bom, bom_seen_); !parsed.is_ok()) return parsed;
      } else if (csv_parse(&parser_, bom, bom_seen_, on_value, on_row_end, this) != bom_seen_) {
        return failed(csv_error(&parser_));
      }
    }
    bom_seen_ = 3;
  }
  if (lazy_) return parse_lazily(data, size);
  if (csv_parse(&parser_, data, size, on_value, on_row_end, this) != size)
    return failed(csv_error(&parser_));
  return {};
}

void CsvReader::lazy_value() {
  on_value(lazy_value_.data(), lazy_value_.size(), this);
  lazy_value_.clear();
  lazy_in_row_ = true;
}

Status CsvReader::parse_lazily(const char* data, size_t size) {
  const char separator = static_cast<char>(csv_get_delim(&parser_));
  for (size_t i = 0; i < size; i++) {
    const char c = data[i];
    const bool line_end = c == '\r' || c == '\n';
    switch (lazy_state_) {
      case Lazy::AfterCR:
        lazy_state_ = Lazy::FieldStart;
        // CRLF ended the row, and its line, at its CR.
        if (c == '\n') continue;
        [[fallthrough]];
      case Lazy::FieldStart:
        if (c == '"') {
          lazy_state_ = Lazy::Quoted;
          lazy_in_row_ = true;
          quote_line_ = line_;
          continue;
        }
        if (line_end && !lazy_in_row_) {  // an empty line, passed over, counted
          lazy_state_ = c == '\r' ? Lazy::AfterCR : Lazy::FieldStart;
          line_++;
          continue;
        }
        lazy_state_ = Lazy::Plain;
        break;
      case Lazy::Quoted:
        if (c == '"')
          lazy_state_ = Lazy::QuoteInQuoted;
        else
          lazy_value_ += c;
        continue;
      case Lazy::QuoteInQuoted:
        if (c == '"') {
          lazy_value_ += c;
          lazy_state_ = Lazy::Quoted;
          continue;
        }
        lazy_state_ = Lazy::Plain;  // text after the closing quote: data
        break;
      case Lazy::Plain:
        break;
    }
    // In a value that is not quoted, or just past a closing quote.
    if (c == separator) {
      lazy_value();
      lazy_state_ = Lazy::FieldStart;
    } else if (line_end) {
      lazy_value();
      on_row_end(c == '\n' ? '\n' : '\r', this);
      lazy_in_row_ = false;
      lazy_state_ = c == '\r' ? Lazy::AfterCR : Lazy::FieldStart;
    } else {
      lazy_value_ += c;
    }
    if (lazy_value_.size() > MAX_VALUE_BYTES) return value_too_long();
  }
  if (lazy_value_.size() > MAX_VALUE_BYTES) return value_too_long();
  return {};
}

Status CsvReader::finish_lazily() {
  // A quote left open is an error even so: the rest of the text would be
  // one value.
  if (lazy_state_ == Lazy::Quoted)
    return Status::invalid(std::to_string(quote_line_) +
                           ": a double quote opens a value here that is never closed");
  if (lazy_in_row_ || !lazy_value_.empty() || lazy_state_ == Lazy::QuoteInQuoted) {
    lazy_value();
    on_row_end(-1, this);
  }
  return {};
}

Status CsvReader::finish() {
  static const char bom[] = "\xEF\xBB\xBF";
  // A text that is the first bytes of the mark and nothing more.
  if (bom_seen_ > 0 && bom_seen_ < 3) {
    if (lazy_) {
      if (Status parsed = parse_lazily(bom, bom_seen_); !parsed.is_ok()) return parsed;
    } else if (csv_parse(&parser_, bom, bom_seen_, on_value, on_row_end, this) != bom_seen_) {
      return failed(csv_error(&parser_));
    }
  }
  if (lazy_) return finish_lazily();
  if (csv_fini(&parser_, on_value, on_row_end, this) != 0) return failed(csv_error(&parser_));
  return {};
}

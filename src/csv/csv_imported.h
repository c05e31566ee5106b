// NAME.IMP: the records an import or a delete has made, gathered beside the
// database, and put in place of all the records in one step.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "csv/csv_common.h"
#include "dbfile/database.h"
#include "dbfile/file_io.h"

// Bytes written to a file a block at a time.
class BlockWriter {
 public:
  explicit BlockWriter(File* out) : out_(out) {}
  void add(std::string_view bytes) {
    pending_ += bytes;
    // A failure is kept, and said by the flush after the last bytes.
    if (pending_.size() >= static_cast<size_t>(BLOCK)) flush().ignore();
  }
  // What went wrong with the writes so far, if anything did.
  Status flush() {
    const long size = static_cast<long>(pending_.size());
    if (out_ && size > 0 && failed_.is_ok()) failed_ = out_->write(pending_.data(), size);
    pending_.clear();
    return failed_;
  }

 private:
  File* out_;
  std::string pending_;
  Status failed_;
};

// A new NAME.IMP, empty and locked by this command alone, removed should
// the command be stopped. Made before the record file is locked (L7 of
// record_lock.h): another import or delete at work on its own NAME.IMP is
// waited for as --wait says (InUse after that); one a command that is gone
// left is settled away under the writers' lock first.
Result<std::unique_ptr<File>> create_imported(const Database& db, const CsvOptions& options);

// The records of NAME.IMP (synced, still open and locked) in place of all
// records: renamed over the record file where it is a plain file; copied
// over it in place, under the replace journal, where it is a link, so that
// the link stays.
Status replace_with_imported(const Database& db, File& records, File& imported);

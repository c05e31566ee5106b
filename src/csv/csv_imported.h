// NAME.IMP: the records an import or a delete has made, gathered in a file
// of no name beside the database until the command holds the record file's
// exclusive lock, then named and put in place of all the records in one
// step.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "csv/csv_common.h"
#include "dbfile/database.h"
#include "dbfile/file_io.h"
#include "dbfile/kept_version.h"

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

// A new file of no name beside the database, for the records to come, held
// by this command alone: no other program can find it, take it or wait for
// it (record_lock.h, L7), and it goes with its handle, whatever stops the
// command, until replace_with_imported names it.
Result<std::unique_ptr<File>> create_imported(const Database& db);

// The records of the file create_imported made in place of all records,
// under the record file's exclusive lock (records): named NAME.IMP and
// synced, then renamed over the record file where it is a plain file;
// copied over it in place, under the replace journal, where it is a link,
// so that the link stays. The records replaced are kept for undo as the
// change (kept_version.h), but for a link's, which keeps nothing. A name
// NAME.IMP that the settling could not take away is refused, saying what
// is there.
Status replace_with_imported(const Database& db, File& records, std::unique_ptr<File> imported,
                             KeptChange change);

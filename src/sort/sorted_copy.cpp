#include "sort/sorted_copy.h"

#include <algorithm>
#include <chrono>

#include "dbfile/kept_version.h"
#include "dbfile/side_files.h"
#include "sort/write_behind.h"

namespace {

// Whole records that fill about 64 KiB: the unit the new file is written in
// (a block that stays in the processor's cache as the kernel copies it).
long records_per_block(int length) { return std::max(1L, 65536L / length); }

// How the copy into the new file went where nothing failed to be read.
enum class Copied {
  Whole,     // every record and the tail, not yet synced nor in place
  NotTaken,  // the new file could not take them (no room, no memory)
};

// The records in order, then the stray tail, into out; behind: written by
// a helper while the next block is gathered.
Result<Copied> copy_in_order(RecordAccess& records, File& out, const uint32_t* who,
                             const SortMemory& memory, const StopCheck& stop_check, bool behind) {
  const int length = records.length();
  const long count = records.count();
  const long per_block = records_per_block(length);
  // A file of more than a quarter of the memory there is would crowd out
  // the records still to be gathered.
  const Result<long> available = memory.available();
  const bool let_go = available.is_ok() && count * length > *available / 4;
  WriteBehind blocks(out, per_block * length, memory, behind, let_go);
  if (!blocks.ready()) return Copied::NotTaken;
  for (long k = 0; k < count;) {
    const long n = std::min(per_block, count - k);
    char* block = blocks.next();
    if (!block) return Copied::NotTaken;
    if (Status read = records.gather(who + k, n, block); !read.is_ok()) return read;
    if (!blocks.put(n * length)) return Copied::NotTaken;
    records.record_writes += n;
    k += n;
    // Nothing is in place yet: the sort may stop here.
    if (stop_check && stop_check()) return Status::stopped();
  }
  File& file = records.file();
  const Result<long> size = file.seek_end();
  if (!size.is_ok()) return size.status();
  const long at = count * length, tail = *size - at;
  char* block = tail > 0 ? blocks.next() : nullptr;
  if (tail > 0 && !block) return Copied::NotTaken;
  if (tail > 0)
    if (Status read = read_all_at(file, at, block, tail); !read.is_ok()) return read;
  if (tail > 0 && !blocks.put(tail)) return Copied::NotTaken;
  return blocks.finish() ? Copied::Whole : Copied::NotTaken;
}

}  // namespace

Result<SortedCopy> write_sorted_copy(RecordAccess& records, const SortedCopyNames& names,
                                     const uint32_t* who, const SortMemory& memory,
                                     const StopCheck& stop_check, bool behind, CopyWork* work) {
  const std::string& name = names.name;
  const std::string& temp = names.temp;
  if (!file_system().replaceable(name)) return SortedCopy::NotMade;
  // The sort holds the record file's exclusive lock: a NAME.SRT a sort that
  // is gone left is its to take away (record_lock.h, L6). Anything else
  // under the name (a link, a FIFO) stays, and leaves the sort to the
  // journal in place, which needs no such name.
  Result<std::unique_ptr<File>> made = create_own(temp);
  if (!made.is_ok()) return SortedCopy::NotMade;
  // Held by this sort from its making: whoever opens the new file once it
  // has the name waits for the sort to end.
  std::unique_ptr<File> out = std::move(*made);
  const auto began = std::chrono::steady_clock::now();
  const Result<Copied> copied = copy_in_order(records, *out, who, memory, stop_check, behind);
  const auto written = std::chrono::steady_clock::now();
  const bool synced = copied.is_ok() && *copied == Copied::Whole && out->sync().is_ok();
  if (work) {
    work->writing_seconds += std::chrono::duration<double>(written - began).count();
    work->syncing_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - written).count();
  }
  if (synced) {
    // Put in place while still held; the lock goes with the handle after.
    Status replaced;
    if (names.db_name.empty()) {
      replaced = file_system().replace(temp, name);
    } else {
      replaced = replace_keeping(names.db_name, KeptChange::Sort, records.file(), *out);
      // Where the old order cannot be kept, nothing is moved.
      if (!replaced.is_ok() && replaced.code() != Status::Code::NotDurable &&
          replaced.code() != Status::Code::WriteFailed) {
        remove_side_file(std::move(out)).ignore();  // the keeping's failure is what is said
        return replaced;
      }
    }
    if (replaced.is_ok()) return SortedCopy::Replaced;
    if (replaced.code() == Status::Code::NotDurable) return replaced;
  }
  // A failed read or a stop is what is said, and any other failure leaves
  // the moves to the journal in place; the new file goes while still held
  // (where even that fails, it is a leftover the next writer removes).
  remove_side_file(std::move(out)).ignore();
  if (!copied.is_ok()) return copied.status();
  return SortedCopy::NotMade;
}

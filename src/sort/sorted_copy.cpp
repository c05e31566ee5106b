#include "sort/sorted_copy.h"

#include <algorithm>
#include <chrono>

#include "dbfile/kept_version.h"
#include "dbfile/side_files.h"

namespace {

// Whole records that fill about 64 KiB: the unit the new file is written in
// (a block that stays in the processor's cache as the kernel copies it).
long records_per_block(int length) { return std::max(1L, 65536L / length); }
// The disk is set to writing each stretch this long once it is written, so
// that it writes while the records after are gathered, and the sync at the
// end waits only for the last.
constexpr long WRITE_OUT_EVERY = 8L << 20;

// How the copy into the new file went where nothing failed to be read.
enum class Copied {
  Whole,     // every record and the tail, not yet synced nor in place
  NotTaken,  // the new file could not take them (no room, no memory)
};

// The records in order, then the stray tail, into out.
Result<Copied> copy_in_order(RecordAccess& records, File& out, const uint32_t* who,
                             const SortMemory& memory, const StopCheck& stop_check) {
  const int length = records.length();
  const long count = records.count();
  const long per_block = records_per_block(length);
  SortArray<char> block = allocate_array<char>(memory.allocate_plan_memory, per_block * length);
  if (!block) return Copied::NotTaken;
  long written = 0, written_out = 0;
  for (long k = 0; k < count;) {
    const long n = std::min(per_block, count - k);
    if (Status read = records.gather(who + k, n, block.get()); !read.is_ok()) return read;
    if (!out.write(block.get(), n * length).is_ok()) return Copied::NotTaken;
    records.record_writes += n;
    k += n;
    written += n * length;
    if (written - written_out >= WRITE_OUT_EVERY) {
      // Only a hint: the sync decides what is on the disk.
      out.start_writing_out(written_out, written - written_out).ignore();
      written_out = written;
    }
    // Nothing is in place yet: the sort may stop here.
    if (stop_check && stop_check()) return Status::stopped();
  }
  File& file = records.file();
  const Result<long> size = file.seek_end();
  if (!size.is_ok()) return size.status();
  const long at = count * length, tail = *size - at;
  if (tail == 0) return Copied::Whole;
  if (Status read = read_all_at(file, at, block.get(), tail); !read.is_ok()) return read;
  return out.write(block.get(), tail).is_ok() ? Copied::Whole : Copied::NotTaken;
}

}  // namespace

Result<SortedCopy> write_sorted_copy(RecordAccess& records, const SortedCopyNames& names,
                                     const uint32_t* who, const SortMemory& memory,
                                     const StopCheck& stop_check, CopyWork* work) {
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
  const Result<Copied> copied = copy_in_order(records, *out, who, memory, stop_check);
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

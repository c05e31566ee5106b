#include "sort/sorted_copy.h"

#include <algorithm>

#include "dbfile/side_files.h"

namespace {

// Whole records that fill about 64 KiB: the unit the new file is written in.
long records_per_block(int length) { return std::max(1L, 65536L / length); }

// The records in order, then the stray tail, into out. NotMade where out
// cannot take them.
Result<SortedCopy> copy_in_order(RecordAccess& records, File& out, const uint32_t* who,
                                 const SortMemory& memory, const StopCheck& stop_check) {
  const int length = records.length();
  const long count = records.count();
  const long per_block = records_per_block(length);
  SortArray<char> block = allocate_array<char>(memory.allocate_plan_memory, per_block * length);
  if (!block) return SortedCopy::NotMade;
  for (long k = 0; k < count;) {
    const long n = std::min(per_block, count - k);
    if (Status read = records.gather(who + k, n, block.get()); !read.is_ok()) return read;
    if (!out.write(block.get(), n * length).is_ok()) return SortedCopy::NotMade;
    records.record_writes += n;
    k += n;
    // Nothing is in place yet: the sort may stop here.
    if (stop_check && stop_check()) return Status::stopped();
  }
  File& file = records.file();
  const Result<long> size = file.seek_end();
  if (!size.is_ok()) return size.status();
  const long at = count * length, tail = *size - at;
  if (tail == 0) return SortedCopy::Replaced;
  if (Status read = read_all_at(file, at, block.get(), tail); !read.is_ok()) return read;
  return out.write(block.get(), tail).is_ok() ? SortedCopy::Replaced : SortedCopy::NotMade;
}

}  // namespace

Result<SortedCopy> write_sorted_copy(RecordAccess& records, const std::string& name,
                                     const std::string& temp, const uint32_t* who,
                                     const SortMemory& memory, const StopCheck& stop_check) {
  if (!file_system().replaceable(name)) return SortedCopy::NotMade;
  // The sort holds the record file's exclusive lock: a NAME.SRT a sort that
  // is gone left is its to take away (record_lock.h, L6). One that cannot
  // be leaves the sort to the journal in place.
  if (!remove_leftover(temp).is_ok()) return SortedCopy::NotMade;
  Result<std::unique_ptr<File>> made = file_system().create_side_file(temp, SideFile::Removed);
  if (!made.is_ok()) return SortedCopy::NotMade;
  // Held by this sort from its making: whoever opens the new file once it
  // has the name waits for the sort to end.
  std::unique_ptr<File> out = std::move(*made);
  Result<SortedCopy> copied = copy_in_order(records, *out, who, memory, stop_check);
  if (copied.is_ok() && *copied == SortedCopy::Replaced) {
    if (!out->sync().is_ok()) {
      copied = SortedCopy::NotMade;
    } else {
      const Status replaced = file_system().replace(temp, name);
      if (replaced.is_ok()) return SortedCopy::Replaced;
      if (replaced.code() == Status::Code::NotDurable) return replaced;
      copied = SortedCopy::NotMade;
    }
  }
  out.reset();
  // The copy's failure is what is said; a NAME.SRT left is a leftover the
  // next writer removes.
  file_system().remove(temp).ignore();
  return copied;
}

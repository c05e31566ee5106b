#include "sort/sort_engine.h"

#include <algorithm>
#include <cstring>

#include "console/signals.h"
#include "sort/sort_plan.h"

SortKey sort_keys[SORT_KEY_COUNT];

static void* zeroed(size_t size) { return std::calloc(1, size); }
void* (*allocate_record_buffer)(size_t size) = zeroed;

int compare_keys(const unsigned char* a, const unsigned char* b) {
  for (int k = 0; k < SORT_KEY_COUNT && sort_keys[k].offset != END_OF_KEYS; k++) {
    const SortKey& key = sort_keys[k];
    for (int p = key.offset; p < key.offset + key.length; p++) {
      int x = a[p], y = b[p];
      if (key.fold) {
        if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
        if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
      }
      if (x != y) return key.ascending ? x - y : y - x;
    }
  }
  return 0;
}

namespace {

long partition_range(SortTarget& records, long lo, long hi) {
  for (;;) {
    while (hi > lo && records.compare_records(hi, lo) >= 0) {
      if (records.stopped()) return lo;
      hi--;
    }
    if (records.stopped()) return lo;
    if (hi != lo) {
      records.exchange_records(hi, lo);
      if (records.stopped()) return lo;
      while (lo < hi && records.compare_records(lo, hi) <= 0) {
        if (records.stopped()) return lo;
        lo++;
      }
      if (records.stopped()) return lo;
      if (lo != hi) {
        records.exchange_records(lo, hi);
        if (records.stopped()) return lo;
      }
    }
    if (lo == hi) return lo;
  }
}

// The smallest waiting end at or above from; there always is one while any
// waits.
long take_waiting(std::vector<uint64_t>& waiting, long from) {
  size_t w = static_cast<size_t>(from) / 64;
  uint64_t bits = waiting[w] & (~uint64_t(0) << (from % 64));
  while (bits == 0) bits = waiting[++w];
  long end = static_cast<long>(w * 64) + __builtin_ctzll(bits);
  waiting[w] &= ~(uint64_t(1) << (end % 64));
  return end;
}

// The one engine whose mapping a SIGBUS may concern.
SortEngine* active_engine;
struct sigaction previous_bus;

}  // namespace

// Sorting a range sorts the part before its pivot first, then the part
// after it, looping where it would recurse. The parts that wait lie above
// the range at work, end to end with one pivot between each, so a part
// starts two past the end of the one finished before it: a bit at each
// waiting end is all there is to keep, and no order of records makes the
// sort deeper than that.
void quick_sort(long count, SortTarget& records) {
  if (count < 2) return;
  std::vector<uint64_t> waiting(static_cast<size_t>(count) / 64 + 1, 0);
  long lo = 0, hi = count - 1, pending = 0;
  for (;;) {
    while (lo < hi) {
      long c = partition_range(records, lo, hi);
      if (records.stopped()) return;
      waiting[static_cast<size_t>(hi) / 64] |= uint64_t(1) << (hi % 64);
      pending++;
      hi = c - 1;
    }
    if (pending == 0) return;
    long end = take_waiting(waiting, hi + 1);
    pending--;
    lo = hi + 2;
    hi = end;
  }
}

SortEngine::SortEngine(File& file, int length, long count, std::string name)
    : file_(file), length_(length), count_(count), name_(std::move(name)) {
  slot1_.buffer.reset(static_cast<char*>(allocate_record_buffer(length)));
  if (slot1_.buffer) slot2_.buffer.reset(static_cast<char*>(allocate_record_buffer(length)));
  if (!has_slots()) return;
  mapping_ = count >= 2 ? file.map(count * length) : nullptr;
  if (!mapping_) return;
  active_engine = this;
  struct sigaction action = {};
  action.sa_sigaction = on_bus;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &previous_bus);
}

SortEngine::~SortEngine() {
  if (!mapping_) return;
  sigaction(SIGBUS, &previous_bus, nullptr);
  active_engine = nullptr;
}

// A fault in the mapping leaves through the escape of the copy under way;
// any other is left to the handler there was before.
void SortEngine::on_bus(int sig, siginfo_t* info, void*) {
  SortEngine* e = active_engine;
  char* at = static_cast<char*>(info->si_addr);
  if (e && e->escape_set_ && at >= e->mapping_ && at < e->mapping_ + e->count_ * e->length_)
    siglongjmp(e->escape_, 1);
  sigaction(sig, &previous_bus, nullptr);
}

// Nothing but the copy happens between the escape and the fault, so leaving
// through it skips no destructor.
bool SortEngine::copy_mapped(void* to, const void* from, long size) {
  if (sigsetjmp(escape_, 0) != 0) {
    escape_set_ = false;
    return false;
  }
  escape_set_ = true;
  std::memcpy(to, from, size);
  escape_set_ = false;
  return true;
}

// Whole records that fill about 64 KiB: the unit the file is read and
// written in.
long SortEngine::records_per_block() const { return std::max(1L, 65536L / length_); }

void SortEngine::fail(SortResult result) {
  if (result_ == SortResult::Ok) result_ = result;
}

// Records first..first+n-1 into the buffer; false (the read error set) when
// they could not all be had.
bool SortEngine::read_records(long first, long n, char* into) {
  stats_.record_reads += n;
  const long offset = first * length_, size = n * length_;
  bool read = mapping_ ? copy_mapped(into, mapping_ + offset, size)
                       : file_.seek(offset) == offset && file_.read(into, size) == size;
  if (!read) fail(SortResult::ReadError);
  return read;
}

bool SortEngine::write_record_at(long index, const char* bytes) {
  stats_.record_writes++;
  const long offset = index * length_;
  if (mapping_) return copy_mapped(mapping_ + offset, bytes, length_);
  return file_.seek(offset) == offset && file_.write(bytes, length_) == length_;
}

SortResult SortEngine::sort() {
  if (count_ < 2) return SortResult::Ok;
  if (plan_and_move() || result_ != SortResult::Ok) return result_;
  return sort_literally();
}

// The planner's way: the arrangement worked out from the keys, then each
// record written once, into a new file beside the record file or, where
// that cannot be, by exchanges in place. False when the planner's memory
// cannot be had.
bool SortEngine::plan_and_move() {
  // Whole records a block, in file order.
  const long per_block = records_per_block();
  std::vector<char> block(static_cast<size_t>(per_block) * length_);
  RecordPass pass = [&](const RecordVisitor& visit) {
    for (long i = 0; i < count_; i += per_block) {
      long n = std::min(per_block, count_ - i);
      if (!read_records(i, n, block.data())) return false;
      for (long r = 0; r < n; r++)
        visit(static_cast<uint32_t>(i + r), reinterpret_cast<unsigned char*>(&block[r * length_]));
    }
    return true;
  };
  PlanArray<uint32_t> who;
  PlanResult planned = plan_sort(count_, pass, who);
  if (planned == PlanResult::NoMemory) return false;
  stats_.planned = true;
  if (planned == PlanResult::ReadError) return true;
  bool moves = false;
  for (long k = 0; k < count_ && !moves; k++) moves = who[k] != static_cast<uint32_t>(k);
  if (moves && !write_beside(who.get())) move_in_place(who.get());
  return true;
}

// The name of the new file written beside a record file.
static std::string beside_name(const std::string& name) {
  size_t dot = name.size() >= 4 ? name.size() - 4 : name.size();
  return (name.compare(dot, 4, ".DBS") == 0 ? name.substr(0, dot) : name) + ".SRT";
}

// The records in the planned order, then the stray tail, into a new file,
// synced, which then takes the record file's place. False, with nothing
// changed, where that cannot be done here. A read error ends the sort with
// the old file as it was.
bool SortEngine::write_beside(const uint32_t* who) {
  if (name_.empty() || !file_system().replaceable(name_)) return false;
  const std::string temp = beside_name(name_);
  std::unique_ptr<File> out = file_system().open(temp, OpenMode::Create);
  if (!out) return false;
  // Whoever opens the new file once it has the name waits for this sort.
  out->lock(true);
  bool done =
      copy_in_order(*out, who) && out->sync() == 0 && file_system().replace(temp, name_) == 0;
  out.reset();
  if (done) {
    stats_.beside = true;
    return true;
  }
  file_system().remove(temp);
  return result_ != SortResult::Ok;
}

bool SortEngine::copy_in_order(File& out, const uint32_t* who) {
  const long per_block = records_per_block();
  std::vector<char> block(static_cast<size_t>(per_block) * length_);
  for (long k = 0; k < count_;) {
    long n = std::min(per_block, count_ - k);
    for (long r = 0; r < n; r++)
      if (!read_records(who[k + r], 1, &block[r * length_])) return false;
    if (out.write(block.data(), n * length_) != n * length_) return false;
    stats_.record_writes += n;
    k += n;
    // Nothing is in place yet: a termination signal may take effect.
    safe_point();
  }
  // The bytes of an incomplete last record stay last.
  long size = file_.seek_end();
  if (size < 0) return false;
  std::vector<char> tail(size - count_ * length_);
  long at = count_ * length_;
  if (tail.empty()) return true;
  if (file_.seek(at) != at ||
      file_.read(tail.data(), static_cast<long>(tail.size())) != static_cast<long>(tail.size())) {
    fail(SortResult::ReadError);
    return false;
  }
  return out.write(tail.data(), static_cast<long>(tail.size())) == static_cast<long>(tail.size());
}

// Each cycle of the arrangement is walked from its first place: the record
// that belongs there is fetched from the next place of the cycle.
void SortEngine::move_in_place(uint32_t* who) {
  for (long s = 0; s < count_; s++) {
    long j = s;
    while (who[j] != static_cast<uint32_t>(s)) {
      long k = who[j];
      if (!swap_records(j, k)) return;
      who[j] = static_cast<uint32_t>(j);
      j = k;
      safe_point();
    }
    who[j] = static_cast<uint32_t>(j);
  }
}

bool SortEngine::swap_records(long p, long q) {
  char* a = slot1_.buffer.get();
  char* b = slot2_.buffer.get();
  return read_records(p, 1, a) && read_records(q, 1, b) && write_pair(p, q, a, b);
}

// from_p goes to q, then from_q to p. A write that fails puts back what the
// pair held, so the file keeps exactly its records, and the sort ends.
bool SortEngine::write_pair(long p, long q, const char* from_p, const char* from_q) {
  if (!write_record_at(q, from_p)) {
    write_record_at(q, from_q);
  } else if (!write_record_at(p, from_q)) {
    write_record_at(p, from_p);
    write_record_at(q, from_q);
  } else {
    return true;
  }
  fail(SortResult::WriteError);
  return false;
}

SortResult SortEngine::sort_literally() {
  if (count_ < 2) return result_;
  // Records 0 and 1 stand in the slots before the first comparison.
  if (!load(slot1_, 0) || !load(slot2_, 1)) return result_;
  quick_sort(count_, *this);
  return result_;
}

bool SortEngine::load(Slot& slot, long index) {
  if (slot.index == index) return true;
  slot.index = index;
  return read_records(index, 1, slot.buffer.get());
}

int SortEngine::compare_records(long i, long j) {
  // A long scan without exchanges still lets a termination signal in.
  if ((++stats_.comparisons & 4095) == 0) safe_point();
  if (!load(slot1_, i) || !load(slot2_, j)) return 0;
  return compare_keys(reinterpret_cast<const unsigned char*>(slot1_.buffer.get()),
                      reinterpret_cast<const unsigned char*>(slot2_.buffer.get()));
}

void SortEngine::exchange_records(long, long) {
  // Slot 1 holds A from index p, slot 2 B from index q: A goes to q, B to p,
  // and the slots then describe the file as it is.
  long p = slot1_.index, q = slot2_.index;
  slot1_.index = q;
  slot2_.index = p;
  write_pair(p, q, slot1_.buffer.get(), slot2_.buffer.get());
  // Both writes are in; a termination signal may take effect now.
  safe_point();
}

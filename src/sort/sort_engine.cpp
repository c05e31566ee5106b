#include "sort/sort_engine.h"

#include <setjmp.h>
#include <signal.h>

#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/signals.h"

SortKey sort_keys[SORT_KEY_COUNT];
SortStats sort_stats;

namespace {

struct Slot {
  char* buffer;        // the slot's own bytes, used when the file is read
  const char* bytes;   // the record as the slot holds it
  long index;
};

File* sort_file;
int record_len;
Slot slot1, slot2;
char* mapping;  // the records, when the file is mapped
long mapped_size;
bool failed;

CompareFn compare_fn;
ExchangeFn exchange_fn;

// With the file mapped, a failing disk shows up as SIGBUS on touching the
// mapping. The handler leaves through sort_escape and the sort ends as after
// a failed read or write.
sigjmp_buf sort_escape;
volatile sig_atomic_t escape_armed;
volatile sig_atomic_t exchanging;
struct sigaction previous_bus;

void report(const char* message) {
  put_formatted("\n%s\n", message);
  failed = true;
}

void on_bus(int sig, siginfo_t* info, void*) {
  char* at = static_cast<char*>(info->si_addr);
  if (escape_armed && at >= mapping && at < mapping + mapped_size) siglongjmp(sort_escape, 1);
  // Not ours: let the previous handler have it when the access is retried.
  sigaction(sig, &previous_bus, nullptr);
}

void load(Slot& slot, long index) {
  if (slot.index == index) return;
  slot.index = index;
  sort_stats.record_reads++;
  long offset = index * record_len;
  if (mapping) {
    slot.bytes = mapping + offset;
    return;
  }
  if (sort_file->seek(offset) != offset || sort_file->read(slot.buffer, record_len) != record_len)
    report("Error on read");
}

bool write_at(long index, const char* bytes) {
  long offset = index * record_len;
  sort_stats.record_writes++;
  return sort_file->seek(offset) == offset && sort_file->write(bytes, record_len) == record_len;
}

// The ends of the parts that wait after their pivots: see sort_all.
std::vector<uint64_t> waiting;

long partition_range(long lo, long hi) {
  for (;;) {
    while (hi > lo && compare_fn(hi, lo) >= 0) {
      if (failed) return lo;
      hi--;
    }
    if (failed) return lo;
    if (hi != lo) {
      exchange_fn(hi, lo);
      if (failed) return lo;
      while (lo < hi && compare_fn(lo, hi) <= 0) {
        if (failed) return lo;
        lo++;
      }
      if (failed) return lo;
      if (lo != hi) {
        exchange_fn(lo, hi);
        if (failed) return lo;
      }
    }
    if (lo == hi) return lo;
  }
}

// The smallest waiting end above from; there always is one while any waits.
long take_waiting(long from) {
  size_t w = static_cast<size_t>(from) / 64;
  uint64_t bits = waiting[w] & (~uint64_t(0) << (from % 64));
  while (bits == 0) bits = waiting[++w];
  long end = static_cast<long>(w * 64) + __builtin_ctzll(bits);
  waiting[w] &= ~(uint64_t(1) << (end % 64));
  return end;
}

}  // namespace

void begin_sort(File& file, int length, long count, char* buffer1, char* buffer2) {
  sort_file = &file;
  record_len = length;
  failed = false;
  sort_stats = SortStats();
  slot1 = {buffer1, buffer1, 0};
  slot2 = {buffer2, buffer2, 1};
  mapped_size = count * length;
  mapping = count >= 2 ? file.map(mapped_size) : nullptr;
  if (mapping) {
    slot1.bytes = mapping;
    slot2.bytes = mapping + length;
    struct sigaction action = {};
    action.sa_sigaction = on_bus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_bus);
    return;
  }
  // A record that is not there leaves its buffer as it was; nothing is said.
  if (file.seek(0) == 0) file.read(buffer1, length);
  if (file.seek(length) == length) file.read(buffer2, length);
}

void end_sort() {
  if (mapping) sigaction(SIGBUS, &previous_bus, nullptr);
  mapping = nullptr;
  sort_file = nullptr;
}

bool sort_failed() { return failed; }

int compare_records(long i, long j) {
  // A long scan without exchanges still lets a termination signal in.
  if ((++sort_stats.comparisons & 4095) == 0) safe_point();
  load(slot1, i);
  load(slot2, j);
  return compare_keys(reinterpret_cast<const unsigned char*>(slot1.bytes),
                      reinterpret_cast<const unsigned char*>(slot2.bytes));
}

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

void exchange_records(long, long) {
  // Slot 1 holds A from index p, slot 2 B from index q: A goes to q, B to p.
  long p = slot1.index, q = slot2.index;
  slot1.index = q;
  slot2.index = p;
  if (mapping) {
    // The slots' own buffers are free while they look at the mapping.
    char* held = slot1.buffer;
    exchanging = 1;
    char* at_p = mapping + p * record_len;
    char* at_q = mapping + q * record_len;
    std::memcpy(held, at_q, record_len);
    std::memcpy(at_q, at_p, record_len);
    std::memcpy(at_p, held, record_len);
    exchanging = 0;
    slot1.bytes = at_q;
    slot2.bytes = at_p;
    sort_stats.record_writes += 2;
  } else {
    // A write that fails puts back what the pair held, so the file keeps
    // exactly its records, and the sort ends.
    if (!write_at(q, slot1.buffer)) {
      write_at(q, slot2.buffer);
      report("Error on Write");
    } else if (!write_at(p, slot2.buffer)) {
      write_at(p, slot1.buffer);
      write_at(q, slot2.buffer);
      report("Error on Write");
    }
  }
  // Both writes are in; a termination signal may take effect now.
  safe_point();
}

// sort_range of the whole file, looping where it would recurse. Sorting a
// range sorts the part before its pivot first, then the part after it. The
// parts after that wait lie above the range at work, end to end with one
// pivot between each, so a part starts two past the end of the one finished
// before it: a bit at each waiting end is all there is to keep, and no order
// of records makes the sort deeper than that.
static void sort_all(long count) {
  waiting.assign(static_cast<size_t>(count) / 64 + 1, 0);
  long lo = 0, hi = count - 1, pending = 0;
  for (;;) {
    while (lo < hi && !failed) {
      long c = partition_range(lo, hi);
      if (failed) return;
      waiting[static_cast<size_t>(hi) / 64] |= uint64_t(1) << (hi % 64);
      pending++;
      hi = c - 1;
    }
    if (failed || pending == 0) return;
    long end = take_waiting(hi + 1);
    pending--;
    lo = hi + 2;
    hi = end;
  }
}

void quick_sort(long count, CompareFn compare, ExchangeFn exchange) {
  compare_fn = compare;
  exchange_fn = exchange;
  failed = false;
  if (count < 2) return;
  if (sigsetjmp(sort_escape, 0) == 0) {
    escape_armed = 1;
    sort_all(count);
  } else {
    report(exchanging ? "Error on Write" : "Error on read");
    exchanging = 0;
  }
  escape_armed = 0;
  waiting = std::vector<uint64_t>();
}

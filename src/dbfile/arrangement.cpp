#include "dbfile/arrangement.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char MAGIC[4] = {'Q', 'S', 'R', 'J'};
constexpr char ENTRY[4] = {'Q', 'E', 'N', 'T'};
constexpr long HEADER_SIZE = 32;  // magic, length, count, batch, checksum
constexpr long ENTRY_HEAD = 32;   // magic, batch, steps, carry flag, checksum at the end

uint64_t fnv(const void* data, size_t size, uint64_t h = 14695981039346656037ULL) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

void put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

uint64_t get(const char* in, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(in[i]);
  return v;
}

// The arrangement walked cycle by cycle: each step writes one place with
// the record that belongs there, taken from the next place of the cycle
// (still as it was: it is written only later), or, closing the cycle, from
// the carry, the first place's record kept before it was written.
class CycleWalk {
 public:
  CycleWalk(const uint32_t* who, long count)
      : who_(who), count_(count), visited_(static_cast<size_t>(count) / 64 + 1, 0) {}

  struct Step {
    long target;
    long source;  // -1: the carry
    bool opens;   // the first of its cycle: its record becomes the carry
  };

  // The next step; false when the arrangement is done.
  bool next(Step* step) {
    if (current_ < 0 && !open_cycle()) return false;
    const long next = who_[current_];
    step->target = current_;
    step->opens = current_ == first_;
    if (next == first_) {
      step->source = -1;
      current_ = -1;
    } else {
      step->source = next;
      mark(next);
      current_ = next;
    }
    return true;
  }
  bool cycle_open() const { return current_ >= 0; }

 private:
  bool open_cycle() {
    for (; start_ < count_; start_++) {
      if (visited(start_)) continue;
      mark(start_);
      if (who_[start_] == static_cast<uint32_t>(start_)) continue;  // in its place
      first_ = current_ = start_;
      return true;
    }
    return false;
  }
  bool visited(long k) const { return visited_[k / 64] >> (k % 64) & 1; }
  void mark(long k) { visited_[k / 64] |= uint64_t(1) << (k % 64); }

  const uint32_t* who_;
  long count_, start_ = 0, first_ = -1, current_ = -1;
  std::vector<uint64_t> visited_;
};

// The journal of one rearrangement: its header and arrangement, then two
// slots, batch b in slot b % 2.
class Journal {
 public:
  Journal(int length, long count, long batch) : length_(length), count_(count), batch_(batch) {}

  long slot_size() const { return ENTRY_HEAD + length_ + batch_ * length_ + 8; }
  long slot_offset(long b) const { return HEADER_SIZE + 4 * count_ + (b % 2) * slot_size(); }

  std::string header(const uint32_t* who) const {
    std::string out(MAGIC, sizeof MAGIC);
    put(out, static_cast<uint64_t>(length_), 4);
    put(out, static_cast<uint64_t>(count_), 8);
    put(out, static_cast<uint64_t>(batch_), 8);
    const uint64_t h = fnv(who, sizeof(uint32_t) * count_, fnv(out.data(), out.size()));
    put(out, h, 8);
    return out;
  }

  // A batch's entry: its number, its steps' records, and the carry.
  std::string entry(long b, const std::string& records, long steps,
                    const std::string* carry) const {
    std::string out(ENTRY, sizeof ENTRY);
    put(out, static_cast<uint64_t>(b), 8);
    put(out, static_cast<uint64_t>(steps), 8);
    put(out, carry ? 1 : 0, 8);
    out += carry ? *carry : std::string(length_, '\0');
    out += records;
    out.resize(slot_size() - 8, '\0');
    put(out, fnv(out.data(), out.size()), 8);
    return out;
  }

 private:
  int length_;
  long count_, batch_;
};

// One batch read and set down: the records its steps write, the carry as
// it stands at its end.
struct Batch {
  std::vector<long> targets;
  std::string records;
  std::string carry;
  bool carrying = false;
};

bool read_at(File& file, long offset, char* into, long size) {
  return file.seek(offset) == offset && file.read(into, size) == size;
}

bool write_at(File& file, long offset, const char* bytes, long size) {
  return file.seek(offset) == offset && file.write(bytes, size) == size;
}

// Collects the next batch of up to per_batch steps: false at a read error.
bool collect(File& records, int length, long per_batch, CycleWalk& walk, Batch* batch) {
  batch->targets.clear();
  batch->records.clear();
  std::string record(length, '\0');
  CycleWalk::Step step;
  while (static_cast<long>(batch->targets.size()) < per_batch && walk.next(&step)) {
    if (step.opens) {
      if (!read_at(records, step.target * length, batch->carry.data(), length)) return false;
    }
    if (step.source < 0) {
      record = batch->carry;
    } else if (!read_at(records, step.source * length, record.data(), length)) {
      return false;
    }
    batch->targets.push_back(step.target);
    batch->records += record;
  }
  batch->carrying = walk.cycle_open();
  return true;
}

// Writes a batch's records to their places, then syncs: false when that fails.
bool set_down(File& records, int length, const Batch& batch) {
  for (size_t i = 0; i < batch.targets.size(); i++)
    if (!write_at(records, batch.targets[i] * length, &batch.records[i * length], length))
      return false;
  return records.sync() == 0;
}

// The batches from batch number first on, each entered in the journal
// before its records are written.
Arranged carry_on(File& records, File& journal, const Journal& layout, int length, long per_batch,
                  CycleWalk& walk, Batch& batch, long first, const std::function<bool()>& stop) {
  for (long b = first;; b++) {
    if (!collect(records, length, per_batch, walk, &batch)) return Arranged::ReadError;
    if (batch.targets.empty()) return Arranged::Done;
    const std::string entry =
        layout.entry(b, batch.records, static_cast<long>(batch.targets.size()),
                     batch.carrying ? &batch.carry : nullptr);
    if (!write_at(journal, layout.slot_offset(b), entry.data(), static_cast<long>(entry.size())) ||
        journal.sync() != 0)
      return Arranged::WriteError;
    if (!set_down(records, length, batch)) return Arranged::WriteError;
    if (stop && stop()) return Arranged::Stopped;
  }
}

}  // namespace

Arranged arrange_in_place(File& records, const std::string& journal_name, int length, long count,
                          const uint32_t* who, const std::function<bool()>& stop,
                          long batch_bytes) {
  const long per_batch = std::max(1L, batch_bytes / length);
  const Journal layout(length, count, per_batch);
  std::unique_ptr<File> journal = file_system().create_side_file(journal_name, SideFile::Kept);
  const std::string header = layout.header(who);
  const long who_bytes = static_cast<long>(sizeof(uint32_t)) * count;
  bool written = journal &&
                 write_at(*journal, 0, header.data(), static_cast<long>(header.size())) &&
                 write_at(*journal, HEADER_SIZE, reinterpret_cast<const char*>(who), who_bytes) &&
                 journal->sync() == 0 && file_system().sync_directory(journal_name) == 0;
  if (!written) {
    journal.reset();
    file_system().remove(journal_name);
    return Arranged::NoJournal;
  }
  CycleWalk walk(who, count);
  Batch batch;
  batch.carry.assign(length, '\0');
  Arranged result = carry_on(records, *journal, layout, length, per_batch, walk, batch, 0, stop);
  if (result != Arranged::Done) return result;
  journal.reset();
  if (file_system().remove(journal_name) != 0 || file_system().sync_directory(journal_name) != 0)
    return Arranged::WriteError;
  return Arranged::Done;
}

namespace {

// The journal's arrangement and its last whole batch, read back.
struct Left {
  int length = 0;
  long count = 0, per_batch = 0;
  std::vector<uint32_t> who;
  long batch = -1;  // the last whole one; -1: none began
  long steps = 0;
  std::string records, carry;
  bool carrying = false;
};

bool read_left(File& journal, Left* left) {
  char head[HEADER_SIZE];
  if (!read_at(journal, 0, head, HEADER_SIZE) || std::memcmp(head, MAGIC, sizeof MAGIC) != 0)
    return false;
  left->length = static_cast<int>(get(head + 4, 4));
  left->count = static_cast<long>(get(head + 8, 8));
  left->per_batch = static_cast<long>(get(head + 16, 8));
  if (left->length < 1 || left->count < 0 || left->per_batch < 1) return false;
  left->who.resize(left->count);
  const long who_bytes = static_cast<long>(sizeof(uint32_t)) * left->count;
  if (!read_at(journal, HEADER_SIZE, reinterpret_cast<char*>(left->who.data()), who_bytes))
    return false;
  const uint64_t h = fnv(left->who.data(), who_bytes, fnv(head, 24));
  if (get(head + 24, 8) != h) return false;
  const Journal layout(left->length, left->count, left->per_batch);
  for (long slot = 0; slot < 2; slot++) {
    std::string entry(layout.slot_size(), '\0');
    if (!read_at(journal, layout.slot_offset(slot), entry.data(), layout.slot_size())) continue;
    if (std::memcmp(entry.data(), ENTRY, sizeof ENTRY) != 0 ||
        get(&entry[entry.size() - 8], 8) != fnv(entry.data(), entry.size() - 8))
      continue;
    const long b = static_cast<long>(get(&entry[4], 8));
    if (b <= left->batch) continue;
    left->batch = b;
    left->steps = static_cast<long>(get(&entry[12], 8));
    left->carrying = get(&entry[20], 8) != 0;
    left->carry = entry.substr(ENTRY_HEAD - 4, left->length);
    left->records = entry.substr(ENTRY_HEAD - 4 + left->length, left->steps * left->length);
  }
  return true;
}

}  // namespace

int finish_arrangement(File& records, const std::string& journal_name) {
  std::unique_ptr<File> journal = file_system().open(journal_name, OpenMode::ReadWrite);
  Left left;
  // A journal cut short before its arrangement was whole: nothing was moved.
  if (journal && !read_left(*journal, &left)) {
    journal.reset();
    return file_system().remove(journal_name) == 0 ? 0 : -1;
  }
  if (!journal) return -1;
  const long size = records.seek_end();
  if (size < left.count * left.length) return -1;
  const Journal layout(left.length, left.count, left.per_batch);
  CycleWalk walk(left.who.data(), left.count);
  Batch batch;
  batch.carry.assign(left.length, '\0');
  if (left.batch >= 0) {
    // The walk up to the last whole batch, which is written again.
    CycleWalk::Step step;
    for (long s = 0; s < left.batch * left.per_batch; s++) walk.next(&step);
    for (long s = 0; s < left.steps && walk.next(&step); s++) batch.targets.push_back(step.target);
    batch.records = left.records;
    if (!set_down(records, left.length, batch)) return -1;
    batch.carry = left.carrying ? left.carry : std::string(left.length, '\0');
  }
  if (carry_on(records, *journal, layout, left.length, left.per_batch, walk, batch, left.batch + 1,
               {}) != Arranged::Done)
    return -1;
  journal.reset();
  if (file_system().remove(journal_name) != 0) return -1;
  return file_system().sync_directory(journal_name);
}

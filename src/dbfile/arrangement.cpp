#include "dbfile/arrangement.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// A batch's entry in its slot: magic, batch number, steps, carry flag (8
// bytes each but the magic), the carry, the steps' records, zeros up to
// the slot's end, and a checksum of all before it.
constexpr char ENTRY[4] = {'Q', 'E', 'N', 'T'};
constexpr long ENTRY_HEAD = 32;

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

// Where the batches go: two slots after the journal's head, batch b in
// slot b % 2, so that writing one never touches the last whole one.
class Slots {
 public:
  Slots(long base, int length, long per_batch)
      : base_(base), length_(length), per_batch_(per_batch) {}

  long size() const { return ENTRY_HEAD + length_ + per_batch_ * length_ + 8; }
  long offset(long b) const { return base_ + (b % 2) * size(); }

  // A batch's entry: its number, its steps' records, and the carry.
  std::string entry(long b, const std::string& records, long steps,
                    const std::string* carry) const {
    std::string out(ENTRY, sizeof ENTRY);
    put_le(out, static_cast<uint64_t>(b), 8);
    put_le(out, static_cast<uint64_t>(steps), 8);
    put_le(out, carry ? 1 : 0, 8);
    out += carry ? *carry : std::string(length_, '\0');
    out += records;
    out.resize(size() - 8, '\0');
    put_le(out, journal_checksum(out.data(), out.size()), 8);
    return out;
  }

 private:
  long base_;
  int length_;
  long per_batch_;
};

// One batch read and set down: the records its steps write, the carry as
// it stands at its end.
struct Batch {
  std::vector<long> targets;
  std::string records;
  std::string carry;
  bool carrying = false;
};

// Reads the records of the next batch of up to per_batch steps.
Status read_batch(File& records, int length, long per_batch, CycleWalk& walk, Batch* batch) {
  batch->targets.clear();
  batch->records.clear();
  std::string record(length, '\0');
  CycleWalk::Step step;
  while (static_cast<long>(batch->targets.size()) < per_batch && walk.next(&step)) {
    if (step.opens) {
      Status read = read_all_at(records, step.target * length, batch->carry.data(), length);
      if (!read.is_ok()) return read;
    }
    if (step.source < 0) {
      record = batch->carry;
    } else if (Status read = read_all_at(records, step.source * length, record.data(), length);
               !read.is_ok()) {
      return read;
    }
    batch->targets.push_back(step.target);
    batch->records += record;
  }
  batch->carrying = walk.cycle_open();
  return {};
}

// Writes a batch's records to their places, then syncs.
Status write_batch(File& records, int length, const Batch& batch) {
  for (size_t i = 0; i < batch.targets.size(); i++)
    if (Status written =
            write_at(records, batch.targets[i] * length, &batch.records[i * length], length);
        !written.is_ok())
      return written;
  return records.sync();
}

// The batches from batch number first on, each entered in the journal and
// synced before its records are written.
Status run_batches(File& records, File& journal, const Slots& slots, int length, long per_batch,
                   CycleWalk& walk, Batch& batch, long first, const std::function<bool()>& stop) {
  for (long b = first;; b++) {
    if (Status read = read_batch(records, length, per_batch, walk, &batch); !read.is_ok())
      return read;
    if (batch.targets.empty()) return {};
    const std::string entry = slots.entry(b, batch.records, static_cast<long>(batch.targets.size()),
                                          batch.carrying ? &batch.carry : nullptr);
    Status entered =
        write_at(journal, slots.offset(b), entry.data(), static_cast<long>(entry.size()));
    if (entered.is_ok()) entered = journal.sync();
    if (!entered.is_ok()) return entered;
    if (Status written = write_batch(records, length, batch); !written.is_ok()) return written;
    if (stop && stop()) return Status::stopped();
  }
}

}  // namespace

long arrangement_batch(int length, long batch_bytes) { return std::max(1L, batch_bytes / length); }

Status arrange_in_place(File& records, const std::string& journal_name, int length, long count,
                        const uint32_t* who, const std::function<bool()>& stop, long batch_bytes) {
  // No batch larger than the records that move: the journal's slots take
  // no more disk than the file calls for.
  long moving = 0;
  for (long k = 0; k < count; k++) moving += who[k] != static_cast<uint32_t>(k);
  const long per_batch = std::max(1L, std::min(arrangement_batch(length, batch_bytes), moving));
  std::string batch_size;
  put_le(batch_size, static_cast<uint64_t>(per_batch), 8);
  const std::string_view order(reinterpret_cast<const char*>(who), sizeof(uint32_t) * count);
  // Both slots taken now: finishing the journal never needs more disk.
  const long head = journal_head_size(8 + static_cast<long>(order.size()));
  const Slots slots(head, length, per_batch);
  Result<std::unique_ptr<File>> journal = write_journal(
      journal_name, JournalKind::Sort, length, count, {batch_size, order}, 2 * slots.size());
  if (!journal.is_ok()) return journal.status();
  CycleWalk walk(who, count);
  Batch batch;
  batch.carry.assign(length, '\0');
  Status result = run_batches(records, **journal, slots, length, per_batch, walk, batch, 0, stop);
  if (!result.is_ok()) return result;
  journal->reset();
  return remove_journal(journal_name);
}

namespace {

// What a sort journal says: its order, and its last whole batch.
struct Progress {
  long per_batch = 0;
  std::vector<uint32_t> who;
  long moving = 0;  // places whose record moves: the walk's steps
  long batch = -1;  // the last whole one; -1: none began
  long steps = 0;
  std::string records, carry;
  bool carrying = false;
};

// The order, checked to be a permutation of the file's records: empty, or
// what is wrong.
std::string read_order(const JournalHead& head, long count, Progress* progress) {
  if (head.body.size() != 8 + 4 * static_cast<size_t>(count))
    return "its order is not of " + std::to_string(count) + " records";
  const uint64_t per_batch = get_le(head.body.data(), 8);
  if (per_batch < 1 ||
      per_batch > static_cast<uint64_t>(arrangement_batch(head.record_length, ARRANGE_BATCH_BYTES)))
    return "its batch of " + std::to_string(per_batch) + " records is out of bounds";
  progress->per_batch = static_cast<long>(per_batch);
  progress->who.resize(count);
  std::memcpy(progress->who.data(), head.body.data() + 8, 4 * static_cast<size_t>(count));
  std::vector<bool> seen(count, false);
  for (long k = 0; k < count; k++) {
    const uint32_t w = progress->who[k];
    if (w >= static_cast<uint64_t>(count)) return "its order names record " + std::to_string(w);
    if (seen[w]) return "its order names record " + std::to_string(w) + " twice";
    seen[w] = true;
    progress->moving += w != static_cast<uint32_t>(k);
  }
  return "";
}

// The last whole batch in the slots into progress, checked against the
// order. A slot the journal does not reach (never written, or its write
// cut short at the end) or whose checksum fails is no batch; a read that
// fails is no answer, and says so: taking it for no batch would walk again
// a batch already written, from the records it overwrote. Invalid, saying
// why, where the journal does not fit.
Status read_batches(File& journal, const JournalHead& head, Progress* progress) {
  const int length = head.record_length;
  const Slots slots(head.size, length, progress->per_batch);
  Result<long> size = journal.seek_end();
  if (!size.is_ok()) return size.status();
  std::string entry(slots.size(), '\0');
  for (long slot = 0; slot < 2; slot++) {
    if (slots.offset(slot) + slots.size() > *size) continue;
    if (Status read = read_all_at(journal, slots.offset(slot), entry.data(), slots.size());
        !read.is_ok())
      return read;
    if (std::memcmp(entry.data(), ENTRY, sizeof ENTRY) != 0 ||
        get_le(&entry[entry.size() - 8], 8) != journal_checksum(entry.data(), entry.size() - 8))
      continue;
    const uint64_t b = get_le(&entry[4], 8), steps = get_le(&entry[12], 8),
                   carrying = get_le(&entry[20], 8);
    const uint64_t per_batch = progress->per_batch, moving = progress->moving;
    // Every batch but the last is whole.
    if (b % 2 != static_cast<uint64_t>(slot) || b > moving / per_batch || steps < 1 ||
        steps > per_batch || b * per_batch + steps > moving || carrying > 1 ||
        (steps < per_batch && b * per_batch + steps != moving))
      return Status::invalid("its batch in slot " + std::to_string(slot) + " is out of bounds");
    if (static_cast<long>(b) <= progress->batch) continue;
    progress->batch = static_cast<long>(b);
    progress->steps = static_cast<long>(steps);
    progress->carrying = carrying != 0;
    progress->carry = entry.substr(ENTRY_HEAD - 4, length);
    progress->records = entry.substr(ENTRY_HEAD - 4 + length, steps * length);
  }
  return {};
}

}  // namespace

Status finish_arrangement(File& records, long count, File& journal, const std::string& journal_name,
                          const JournalHead& head, const std::function<bool()>& stop) {
  Progress progress;
  if (std::string why_unfit = read_order(head, count, &progress); !why_unfit.empty())
    return Status::invalid(why_unfit);
  if (Status read = read_batches(journal, head, &progress); !read.is_ok()) return read;
  // No batch began: no record moved, and nothing is to be done.
  if (progress.batch < 0) return remove_journal(journal_name);
  const int length = head.record_length;
  const Slots slots(head.size, length, progress.per_batch);
  CycleWalk walk(progress.who.data(), count);
  Batch batch;
  // The walk up to the last whole batch, which is written again.
  CycleWalk::Step step;
  for (long s = 0; s < progress.batch * progress.per_batch; s++) walk.next(&step);
  for (long s = 0; s < progress.steps && walk.next(&step); s++)
    batch.targets.push_back(step.target);
  // The walk says whether a cycle stays open after the batch; a journal
  // that says otherwise would close it with a carry it never kept.
  if (walk.cycle_open() != progress.carrying)
    return Status::invalid("its batch's carry does not fit its order");
  batch.records = progress.records;
  if (Status written = write_batch(records, length, batch); !written.is_ok()) return written;
  batch.carry = progress.carrying ? progress.carry : std::string(length, '\0');
  if (stop && stop()) return Status::stopped();
  const Status result = run_batches(records, journal, slots, length, progress.per_batch, walk,
                                    batch, progress.batch + 1, stop);
  return result.is_ok() ? remove_journal(journal_name) : result;
}

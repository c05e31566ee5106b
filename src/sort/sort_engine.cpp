#include "sort/sort_engine.h"

#include <algorithm>

#include "dbfile/arrangement.h"
#include "dbfile/kept_version.h"
#include "sort/quick_sort.h"
#include "sort/sort_plan.h"
#include "sort/sorted_copy.h"

SortEngine::SortEngine(const SortJob& job, const SortOptions& options)
    : job_(job), options_(options), records_(job.file, job.length, job.count, options.map) {
  slot1_ = allocate_array<char>(options.memory.allocate_record_buffer, job.length);
  // Threads read the records at once only through the mapping.
  if (records_.mapped() && job.count >= options.parallel_from)
    threads_ = options.threads > 0 ? options.threads : sort_threads();
  if (slot1_) slot2_ = allocate_array<char>(options.memory.allocate_record_buffer, job.length);
}

SortStats SortEngine::stats() const {
  SortStats stats = stats_;
  stats.record_reads = records_.record_reads;
  stats.record_writes += records_.record_writes;
  return stats;
}

Status SortEngine::sort() {
  if (job_.count < 2) return {};
  // Without the plan's memory nothing is moved: the quicksort on the file
  // would exchange records in place with no journal, and a kill between
  // the two writes of an exchange would lose one record and double another.
  return plan_and_move();
}

long SortEngine::memory_needed() const {
  return job_.count * PLAN_BYTES_PER_RECORD + std::max(65536L, static_cast<long>(job_.length));
}

std::string SortEngine::memory_wanted() const {
  std::string said = std::to_string(memory_needed()) + " bytes needed";
  if (const Result<long> there = options_.memory.available(); there.is_ok())
    said += ", " + std::to_string(plan_may_take(*there)) + " available";
  return said;
}

Status SortEngine::sort_exchange_by_exchange() {
  SlotSort slots(records_, job_.keys, slot1_.get(), slot2_.get(), options_.memory,
                 options_.stop_check);
  Status sorted = slots.sort();
  stats_.comparisons = slots.comparisons();
  return sorted;
}

// The planner's way: the arrangement worked out from the keys, then each
// record moved once. NoMemory, before anything is written, when the
// planner's memory cannot be had.
Status SortEngine::plan_and_move() {
  Result<SortArray<uint32_t>> who = plan();
  if (!who.is_ok()) return who.status();
  return move(who->get());
}

Result<SortArray<uint32_t>> SortEngine::plan() {
  const int length = job_.length;
  const long per_block = std::max(1L, 65536L / length);
  // Whole records a block, in file order; a block for each pass, since
  // passes may run at once.
  auto pass = [&](long first, long end, RecordVisitor visit) {
    // The keys are taken where the records are mapped, nothing copied.
    if (records_.mapped()) return records_.look_at(first, end - first, visit);
    SortArray<char> block =
        allocate_array<char>(options_.memory.allocate_plan_memory, per_block * length);
    if (!block) return Status::no_memory("no memory for the planner's reads");
    for (long i = first; i < end; i += per_block) {
      const long n = std::min(per_block, end - i);
      if (Status read = records_.read(i, n, block.get()); !read.is_ok()) return read;
      for (long r = 0; r < n; r++)
        visit(static_cast<uint32_t>(i + r),
              reinterpret_cast<const unsigned char*>(&block[r * length]));
    }
    return Status();
  };
  PlanWork work;
  Result<SortArray<uint32_t>> who =
      plan_sort({job_.count, job_.keys, pass, options_.memory, options_.stop_check, &work, threads_,
                 options_.parallel_from});
  stats_.plan_steps = work.steps;
  stats_.ranking_seconds = work.ranking_seconds;
  stats_.following_seconds = work.following_seconds;
  if (!who.is_ok() && who.status().code() == Status::Code::NoMemory) return who.status();
  stats_.planned = true;
  return who;
}

// Nothing at all is written for a file already in order.
Status SortEngine::move(uint32_t* who) {
  bool moves = false;
  for (long k = 0; k < job_.count && !moves; k++) moves = who[k] != static_cast<uint32_t>(k);
  if (!moves) return {};
  if (!job_.name.empty()) {
    CopyWork work;
    Result<SortedCopy> copied =
        write_sorted_copy(records_, {job_.name, job_.temp, job_.db_name}, who, options_.memory,
                          options_.stop_check, threads_ > 1, &work);
    stats_.writing_seconds = work.writing_seconds;
    stats_.syncing_seconds = work.syncing_seconds;
    const bool replaced = copied.is_ok() ? *copied == SortedCopy::Replaced
                                         : copied.status().code() == Status::Code::NotDurable;
    stats_.beside = replaced;
    if (!copied.is_ok()) return copied.status();
    if (replaced) return {};
  }
  if (job_.journal.empty())
    return Status::error(Status::Code::WriteFailed, "no new file could be written beside it",
                         job_.name);
  // Moves in place keep nothing: what was kept before is not the version
  // before this sort.
  if (!job_.db_name.empty())
    if (Status forgot = forget_kept(job_.db_name, job_.file); !forgot.is_ok()) return forgot;
  for (long k = 0; k < job_.count; k++) stats_.record_writes += who[k] != static_cast<uint32_t>(k);
  // The journal not written (nothing changed), or a failed write the next
  // opener finishes.
  return arrange_in_place(job_.file, job_.journal, job_.length, job_.count, who,
                          options_.stop_check);
}

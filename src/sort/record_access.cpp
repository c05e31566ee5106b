#include "sort/record_access.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace {
// How many records ahead a gather asks for the one it will copy.
constexpr long GATHER_AHEAD = 16;
// The one access whose mapping a SIGBUS may concern.
RecordAccess* active_access = nullptr;
struct sigaction previous_bus;
// The copy under way on this thread: a fault is delivered to the thread
// that made it, which leaves through its own escape.
thread_local sigjmp_buf escape;
thread_local volatile sig_atomic_t escape_set = 0;
}  // namespace

RecordAccess::RecordAccess(File& file, int length, long count, bool map)
    : file_(file), length_(length), count_(count) {
  Result<char*> mapped =
      map && count >= 2 ? file.map(count * length) : Result<char*>(Status::invalid("not mapped"));
  mapping_ = mapped.is_ok() ? *mapped : nullptr;
  if (!mapping_) return;
  active_access = this;
  struct sigaction action = {};
  action.sa_sigaction = on_bus;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &previous_bus);
}

RecordAccess::~RecordAccess() {
  if (!mapping_) return;
  sigaction(SIGBUS, &previous_bus, nullptr);
  active_access = nullptr;
}

// A fault in the mapping leaves through the escape of the copy under way;
// any other is left to the handler there was before.
void RecordAccess::on_bus(int sig, siginfo_t* info, void*) {
  RecordAccess* a = active_access;
  char* at = static_cast<char*>(info->si_addr);
  if (a && escape_set && at >= a->mapping_ && at < a->mapping_ + a->count_ * a->length_)
    siglongjmp(escape, 1);
  sigaction(sig, &previous_bus, nullptr);
}

// Nothing but the copy happens between the escape and the fault, so leaving
// through it skips no destructor.
Status RecordAccess::copy_mapped(void* to, const void* from, long size, Status::Code kind) {
  if (sigsetjmp(escape, 0) != 0) {
    escape_set = 0;
    return Status::from_errno(EIO, kind, file_.name());
  }
  escape_set = 1;
  std::memcpy(to, from, size);
  escape_set = 0;
  return {};
}

Status RecordAccess::read(long first, long n, char* into) {
  record_reads += n;
  const long offset = first * length_, size = n * length_;
  if (mapping_) return copy_mapped(into, mapping_ + offset, size, Status::Code::ReadFailed);
  return read_all_at(file_, offset, into, size);
}

Status RecordAccess::gather(const uint32_t* who, long n, char* into) {
  if (!mapping_) {
    for (long r = 0; r < n; r++)
      if (Status read = this->read(who[r], 1, into + r * length_); !read.is_ok()) return read;
    return {};
  }
  record_reads += n;
  if (sigsetjmp(escape, 0) != 0) {
    escape_set = 0;
    return Status::from_errno(EIO, Status::Code::ReadFailed, file_.name());
  }
  escape_set = 1;
  // The records come from anywhere in the file: each is asked of the
  // memory some records ahead of its copy, so that many are on their way
  // at once rather than one after another.
  const auto at = [&](long r) { return mapping_ + static_cast<long>(who[r]) * length_; };
  for (long r = 0; r < n; r++) {
    if (r + GATHER_AHEAD < n) {
      const char* ahead = at(r + GATHER_AHEAD);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + length_ - 1);
    }
    std::memcpy(into + r * length_, at(r), length_);
  }
  escape_set = 0;
  return {};
}

Status RecordAccess::look_at(long first, long n,
                             FunctionRef<void(uint32_t, const unsigned char*)> look) {
  record_reads += n;
  if (sigsetjmp(escape, 0) != 0) {
    escape_set = 0;
    return Status::from_errno(EIO, Status::Code::ReadFailed, file_.name());
  }
  escape_set = 1;
  const auto* at = reinterpret_cast<const unsigned char*>(mapping_) + first * length_;
  for (long r = 0; r < n; r++, at += length_) look(static_cast<uint32_t>(first + r), at);
  escape_set = 0;
  return {};
}

Status RecordAccess::write(long index, const char* bytes) {
  record_writes++;
  const long offset = index * length_;
  if (mapping_) return copy_mapped(mapping_ + offset, bytes, length_, Status::Code::WriteFailed);
  return write_at(file_, offset, bytes, length_);
}

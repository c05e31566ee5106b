#include "sort/record_access.h"

#include <cerrno>
#include <cstring>

namespace {
// The one access whose mapping a SIGBUS may concern.
RecordAccess* active_access = nullptr;
struct sigaction previous_bus;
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
  if (a && a->escape_set_ && at >= a->mapping_ && at < a->mapping_ + a->count_ * a->length_)
    siglongjmp(a->escape_, 1);
  sigaction(sig, &previous_bus, nullptr);
}

// Nothing but the copy happens between the escape and the fault, so leaving
// through it skips no destructor.
Status RecordAccess::copy_mapped(void* to, const void* from, long size, Status::Code kind) {
  if (sigsetjmp(escape_, 0) != 0) {
    escape_set_ = false;
    return Status::from_errno(EIO, kind, file_.name());
  }
  escape_set_ = true;
  std::memcpy(to, from, size);
  escape_set_ = false;
  return {};
}

Status RecordAccess::read(long first, long n, char* into) {
  record_reads += n;
  const long offset = first * length_, size = n * length_;
  if (mapping_) return copy_mapped(into, mapping_ + offset, size, Status::Code::ReadFailed);
  return read_all_at(file_, offset, into, size);
}

Status RecordAccess::write(long index, const char* bytes) {
  record_writes++;
  const long offset = index * length_;
  if (mapping_) return copy_mapped(mapping_ + offset, bytes, length_, Status::Code::WriteFailed);
  return write_at(file_, offset, bytes, length_);
}

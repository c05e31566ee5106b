/*
 * Wraps read() and poll() so that an interrupting signal comes back as an ordinary value and other
 * failures as an error Status.
 */
#include "console/descriptors.h"

#include <unistd.h>

#include <cerrno>

Result<long> read_descriptor(int fd, void* buffer, long count) {
  ssize_t n = ::read(fd, buffer, count);
  if (n >= 0) return static_cast<long>(n);
  if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return READ_AGAIN;
  return Status::from_errno(errno, Status::Code::ReadFailed, "the terminal");
}

Result<int> poll_descriptors(struct pollfd* fds, int count, int timeout_ms) {
  int n = ::poll(fds, count, timeout_ms);
  if (n >= 0) return n;
  // Zero sends a waiting caller round its loop again, where it can act on the signal.
  if (errno == EINTR) return 0;
  return Status::from_errno(errno, Status::Code::ReadFailed, "the terminal");
}

#include "console/descriptors.h"

#include <unistd.h>

#include <cerrno>

long read_descriptor(int fd, void* buffer, long count) {
  ssize_t n = ::read(fd, buffer, count);
  if (n >= 0) return n;
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? READ_AGAIN : -1;
}

int poll_descriptors(struct pollfd* fds, int count, int timeout_ms) {
  int n = ::poll(fds, count, timeout_ms);
  if (n >= 0) return n;
  return errno == EINTR ? 0 : -1;
}

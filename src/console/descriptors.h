// Reads and waits on the terminal's descriptors for the backend; the one
// place of the console where errno is read.
#pragma once

#include <poll.h>

constexpr long READ_AGAIN = -2;

// Bytes read; 0 at the end of input; -1 on an error; READ_AGAIN when the
// read was interrupted by a signal or found nothing yet.
long read_descriptor(int fd, void* buffer, long count);

// Waits as poll() does: the number of descriptors ready; 0 when none was
// within the time or a signal came; -1 on an error.
int poll_descriptors(struct pollfd* fds, int count, int timeout_ms);

// Reads and waits on the terminal's descriptors for the backend; the one
// place of the console where errno is read.
#pragma once

#include <poll.h>

#include "base/status.h"

constexpr long READ_AGAIN = -2;

// Bytes read; 0 at the end of input; READ_AGAIN when the read was
// interrupted by a signal or found nothing yet; the system's error.
Result<long> read_descriptor(int fd, void* buffer, long count);

// Waits as poll() does: the number of descriptors ready; 0 when none was
// within the time or a signal came; the system's error.
Result<int> poll_descriptors(struct pollfd* fds, int count, int timeout_ms);

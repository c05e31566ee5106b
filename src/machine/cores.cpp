/*
 * Both figures are read from the kernel anew on each call; unreadable affinity falls back to one
 * core, unreadable memory is a failure.
 */
#include "machine/cores.h"

#include <sched.h>

#include <cerrno>
#include <cstdio>

int usable_cores() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  const int count = CPU_COUNT(&cpus);
  return count > 0 ? count : 1;
}

Result<long> available_memory() {
  std::FILE* info = std::fopen("/proc/meminfo", "r");
  if (!info) return Status::from_errno(errno, Status::Code::ReadFailed, "/proc/meminfo");
  char line[256];
  long kib = -1;
  // A line that does not match leaves kib at -1, so reading stops at the first match or the file's
  // end.
  while (kib < 0 && std::fgets(line, sizeof line, info))
    if (std::sscanf(line, "MemAvailable: %ld kB", &kib) != 1) kib = -1;
  std::fclose(info);
  if (kib < 0) return Status::invalid("no MemAvailable", "/proc/meminfo");
  // Kibibytes to bytes: 2048 gives 2097152.
  return kib * 1024;
}

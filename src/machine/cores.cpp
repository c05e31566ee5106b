/*
 * Counts the CPUs in the calling thread's affinity mask, or answers 1 if it cannot be read.
 */
#include "machine/cores.h"

#include <sched.h>

int usable_cores() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  const int count = CPU_COUNT(&cpus);
  return count > 0 ? count : 1;
}

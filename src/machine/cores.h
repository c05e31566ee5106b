// The machine beneath the program, as much of it as the work is split by.
#pragma once

#include "base/status.h"

// The cores this process may run on (its affinity, as taskset or a
// container leaves it), at least 1.
int usable_cores();

// The bytes of memory the machine can give now without swapping (the
// kernel's MemAvailable); a failure where it does not say.
Result<long> available_memory();

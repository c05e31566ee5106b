// The machine beneath the program, as much of it as the work is split by.
#pragma once

// The cores this process may run on (its affinity, as taskset or a
// container leaves it), at least 1.
int usable_cores();

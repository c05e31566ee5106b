// Menu choice 5: sorting the record file on one field.
#pragma once

#include "sort/sort_memory.h"

void sort_records();
// The same with the engine's memory from these hooks (tests refuse it).
void sort_records(const SortMemory& memory);

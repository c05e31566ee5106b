// Menu choice 5 keeps its two record buffers from here, so tests can refuse
// them.
#pragma once

#include <cstddef>

// calloc by default: zero-filled, nullptr when memory is short.
extern void* (*allocate_record_buffer)(size_t size);

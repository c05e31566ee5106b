// In the coverage build only (make coverage), gcov's counters written out
// before the process ends by _exit or _Exit, which skip the exit handlers
// that would write them; elsewhere nothing.
#pragma once

#ifdef QUARTOLE_COVERAGE
extern "C" void __gcov_dump(void);  // NOLINT(bugprone-reserved-identifier): gcov's own
inline void flush_coverage() { __gcov_dump(); }
#else
inline void flush_coverage() {}
#endif

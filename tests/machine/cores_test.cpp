#include "machine/cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include "support/test_support.h"

// The cores are those the process may run on, not those the machine has:
// kept to one (taskset -c 0, a one-core container) the work stays whole,
// kept to two it splits in two, and given back all it had, it uses them.
TEST(Cores, FollowTheAffinity) {
  const int all = usable_cores();
  {
    OnOneCore one;
    EXPECT_EQ(usable_cores(), 1);
  }
  EXPECT_EQ(usable_cores(), all);
  cpu_set_t allowed, two;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(all, CPU_COUNT(&allowed));
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core here";
  CPU_ZERO(&two);
  for (int cpu = 0; CPU_COUNT(&two) < 2; cpu++)
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &two);
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  EXPECT_EQ(usable_cores(), 2);
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
}

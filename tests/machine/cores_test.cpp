#include "machine/cores.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

// The cores are those the process may run on, not those the machine has:
// kept to one (taskset -c 0, a one-core container), the work stays whole.
TEST(Cores, FollowTheAffinity) {
  const int all = usable_cores();
  EXPECT_GE(all, 1);
  {
    OnOneCore one;
    EXPECT_EQ(usable_cores(), 1);
  }
  EXPECT_EQ(usable_cores(), all);
}

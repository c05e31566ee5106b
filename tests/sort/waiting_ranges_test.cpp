#include "sort/waiting_ranges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

// The thread that asks the stop check asks it while it waits for the others
// too: a stop asked only then is seen within a few milliseconds' wait, not
// once the others are done (here, held for five seconds, unless it is).
TEST(WaitingRangesTest, TheAskingThreadAsksWhileItWaits) {
  WaitingRanges waiting({0, 99}, std::malloc);
  // Another thread's range, at work on it.
  ASSERT_TRUE(waiting.take(false, [] { return false; }));
  std::atomic<bool> stopped{false};
  std::thread other([&] {
    for (int ms = 0; ms < 5000 && !stopped; ms++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waiting.done();
  });
  long asked = 0;
  EXPECT_FALSE(waiting.take(true, [&] { return ++asked == 3; }));
  stopped = true;
  other.join();
  EXPECT_EQ(asked, 3);
  // Stopped, it gives no range, though one is there.
  waiting.give({0, 9});
  EXPECT_FALSE(waiting.take(true, [] { return false; }));
}

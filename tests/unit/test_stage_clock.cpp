// Stage clocks: nothing is recorded unless the thread switched timing on; a
// thread's table holds its own stages only, in the order first met, with
// their calls; switching on again starts a fresh table.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "runtime/stage_clock.h"

namespace {

using namespace hfw;

void work(const char* name) {
  stageclock::Scope s(name);
  volatile double x = 0;
  for (int i = 0; i < 20000; ++i) x = x + 1;
}

TEST(StageClock, RecordsOnlyWhenOnPerThreadInFirstMetOrder) {
  stageclock::enable(false);
  work("off");
  EXPECT_TRUE(stageclock::take().empty());

  stageclock::enable(true);
  work("b");
  {
    stageclock::Scope outer("a");
    work("b");
    outer.stop();
    work("c");  // after the early stop: not inside "a"
  }
  std::thread other([] { work("elsewhere"); });  // timing is off on that thread
  other.join();
  const auto t = stageclock::take();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_STREQ(t[0].name, "b");
  EXPECT_EQ(t[0].calls, 2);
  EXPECT_STREQ(t[1].name, "a");
  EXPECT_EQ(t[1].calls, 1);
  EXPECT_STREQ(t[2].name, "c");
  for (const auto& s : t) EXPECT_GT(s.seconds, 0.0) << s.name;
  EXPECT_TRUE(stageclock::take().empty());  // taken means cleared

  work("d");
  stageclock::enable(true);  // on again: a fresh table
  EXPECT_TRUE(stageclock::take().empty());
  stageclock::enable(false);
}

}  // namespace

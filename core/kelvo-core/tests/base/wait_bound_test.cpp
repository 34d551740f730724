#include "base/wait_bound.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

namespace kelvo::waits {
namespace {

using Clock = Bound::Clock;

bool readable(int fd) {
  pollfd wanted{fd, POLLIN, 0};
  return ::poll(&wanted, 1, 0) == 1;
}

// A stop from another thread is seen by a poll on the bound's descriptor and by every hook then
// standing; a hook made after it runs at once, and one gone before it never runs.
TEST(WaitBound, AStopWakesItsPollsAndRunsItsHooksOnce) {
  const auto bound = std::make_shared<Bound>();
  int stopping = 0, gone = 0, late = 0;
  const Bound::Hook kept = bound->on_stop([&] { ++stopping; });
  { const Bound::Hook dropped = bound->on_stop([&] { ++gone; }); }
  EXPECT_FALSE(readable(bound->descriptor()));
  std::thread([&] { bound->stop(); }).join();
  bound->stop();
  EXPECT_TRUE(bound->stopped());
  EXPECT_TRUE(readable(bound->descriptor()));
  EXPECT_EQ(stopping, 1);
  EXPECT_EQ(gone, 0);
  const Bound::Hook after = bound->on_stop([&] { ++late; });
  EXPECT_EQ(late, 1);
}

// Scopes nest: the earliest deadline holds, a scope of a deadline alone keeps the outer bound, and
// each scope's end gives the thread back what stood before it.
TEST(WaitBound, NestedScopesKeepTheEarliestDeadlineAndTheInnermostBound) {
  EXPECT_EQ(current(), nullptr);
  EXPECT_EQ(deadline(), Clock::time_point::max());
  const Clock::time_point soon = Clock::now() + std::chrono::seconds(5);
  const auto outer = std::make_shared<Bound>(soon);
  {
    const Scope command(outer);
    EXPECT_EQ(current(), outer.get());
    EXPECT_EQ(deadline(), soon);
    EXPECT_EQ(wait_until(std::chrono::hours(1)), soon);
    {
      const Scope later(soon + std::chrono::seconds(1));
      EXPECT_EQ(deadline(), soon);
      const Scope sooner(soon - std::chrono::seconds(1));
      EXPECT_EQ(deadline(), soon - std::chrono::seconds(1));
      EXPECT_EQ(current(), outer.get());
      outer->stop();
      EXPECT_TRUE(stopped());
    }
    const auto inner = std::make_shared<Bound>(soon + std::chrono::seconds(9));
    const Scope nested(inner);
    EXPECT_EQ(current(), inner.get());
    EXPECT_EQ(deadline(), soon);
    EXPECT_FALSE(stopped());
  }
  EXPECT_EQ(current(), nullptr);
  EXPECT_FALSE(stopped());
}

}  // namespace
}  // namespace kelvo::waits

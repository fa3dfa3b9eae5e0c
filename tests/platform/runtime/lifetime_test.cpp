// Timers tied to their owner's life.
#include "platform/runtime/owned_timers.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/runtime/clock.h"

namespace drn {
namespace {

struct OwnedTimersTest : ::testing::Test {
  ManualClock clock;
  EventLoop loop{clock};
  void runFor(int64_t ms) {
    clock.advance(ms);
    loop.runOnce();
  }
};

TEST_F(OwnedTimersTest, ATimerWhoseOwnerIsGoneNeverFires) {
  int fired = 0;
  auto owner = std::make_unique<OwnedTimers>(loop);
  owner->setTimeout(100, [&] { ++fired; });
  owner->setTimeout(200, [&] { ++fired; });
  owner.reset();
  EXPECT_FALSE(loop.hasTimers());
  runFor(300);
  EXPECT_EQ(fired, 0);
}

TEST_F(OwnedTimersTest, FiredAndCancelledTimersLeaveTheOwnersList) {
  OwnedTimers owner(loop);
  int fired = 0;
  owner.setTimeout(100, [&] { ++fired; });
  TimerId later = owner.setTimeout(200, [&] { ++fired; });
  runFor(150);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(owner.pending(), 1u);
  owner.cancel(later);
  EXPECT_EQ(owner.pending(), 0u);
  runFor(100);
  EXPECT_EQ(fired, 1);
}

TEST_F(OwnedTimersTest, ACallbackMayFreeItsOwner) {
  auto owner = std::make_unique<OwnedTimers>(loop);
  bool fired = false;
  owner->setTimeout(10, [&] {
    fired = true;
    owner.reset();
  });
  runFor(10);
  EXPECT_TRUE(fired);
  EXPECT_EQ(owner, nullptr);
}

}  // namespace
}  // namespace drn

// Timers, hooks and callbacks tied to their owner's life.
#include "platform/runtime/lifetime.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/runtime/clock.h"

namespace drn {
namespace {

// The loop reads its time from the manual clock, so clock is declared first. runFor moves the time
// in one jump and then gives the loop a single turn.
struct LifetimeTest : ::testing::Test {
  ManualClock clock;
  EventLoop loop{clock};
  void runFor(int64_t ms) {
    clock.advance(ms);
    loop.runOnce();
  }
};

TEST_F(LifetimeTest, ATimerWhoseOwnerIsGoneNeverFires) {
  int fired = 0;
  auto owner = std::make_unique<Lifetime>(loop);
  owner->setTimeout(100, [&] { ++fired; });
  owner->setTimeout(200, [&] { ++fired; });
  // Both timers are still pending here, so hasTimers turning false shows that the owner's end
  // takes them out of the loop itself.
  owner.reset();
  EXPECT_FALSE(loop.hasTimers());
  runFor(300);
  EXPECT_EQ(fired, 0);
}

TEST_F(LifetimeTest, FiredAndCancelledTimersLeaveTheOwnersList) {
  Lifetime owner(loop);
  int fired = 0;
  owner.setTimeout(100, [&] { ++fired; });
  TimerId later = owner.setTimeout(200, [&] { ++fired; });
  // 150 ms lies between the two due times, so one timer has fired and the other still counts as
  // pending.
  runFor(150);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(owner.pending(), 1u);
  owner.cancel(later);
  EXPECT_EQ(owner.pending(), 0u);
  runFor(100);
  EXPECT_EQ(fired, 1);
}

TEST_F(LifetimeTest, ACallbackMayFreeItsOwner) {
  auto owner = std::make_unique<Lifetime>(loop);
  bool fired = false;
  owner->setTimeout(10, [&] {
    fired = true;
    // The owner goes while its own callback is running, so nothing after the callback may rely on
    // the Lifetime.
    owner.reset();
  });
  runFor(10);
  EXPECT_TRUE(fired);
  EXPECT_EQ(owner, nullptr);
}

TEST_F(LifetimeTest, BoundCallbacksAndHooksGoQuietWithTheirOwner) {
  auto owner = std::make_unique<Lifetime>(loop);
  int calls = 0, hookRuns = 0;
  auto bound = owner->bind([&](int n) { calls += n; });
  owner->addHook([&] { ++hookRuns; });
  bound(2);
  loop.runOnce();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(hookRuns, 1);

  owner->endAll();
  bound(3);
  EXPECT_EQ(calls, 2) << "ended: what was bound before does nothing";
  EXPECT_FALSE(loop.hasHooks());
  auto again = owner->bind([&](int n) { calls += n; });
  again(5);
  EXPECT_EQ(calls, 7) << "what is bound afterwards works";

  // Carried out of the owner's reach, as a transfer's completion is, and called after it went.
  loop.post([again] { again(11); });
  // The posted job holds its own copy of again and runs after the owner; had it counted, calls
  // would be 18.
  owner.reset();
  loop.runOnce();
  EXPECT_EQ(calls, 7);
}

}  // namespace
}  // namespace drn

// The loop's timer store: cancelling by id among many timers.
#include "platform/runtime/event_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "platform/runtime/clock.h"

namespace drn {
namespace {

// Thousands of jittered timers, half of them cancelled in a random order (one twice, and an id
// that was never set): exactly the others fire, once each, by due time and then in the order they
// were set, and none is left.
TEST(EventLoopTimers, CancellingManyInAnyOrderLeavesExactlyTheOthers) {
  ManualClock clock;
  EventLoop loop(clock);
  std::mt19937 random(7);
  constexpr int kTimers = 5000;
  std::vector<TimerId> ids;
  std::vector<int64_t> due;
  std::vector<int> fired;
  for (int k = 0; k < kTimers; ++k) {
    due.push_back(static_cast<int64_t>(random() % 2000));
    ids.push_back(loop.setTimeout(due.back(), [&fired, k] { fired.push_back(k); }));
  }
  std::vector<int> order(kTimers);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  const std::set<int> cancelled(order.begin(), order.begin() + kTimers / 2);
  for (int k = 0; k < kTimers / 2; ++k) loop.cancel(ids[size_t(order[size_t(k)])]);
  loop.cancel(ids[size_t(order[0])]);
  loop.cancel(ids.back() + 1000);

  std::vector<int> expected;
  for (int k = 0; k < kTimers; ++k)
    if (!cancelled.count(k)) expected.push_back(k);
  std::stable_sort(expected.begin(), expected.end(),
                   [&](int a, int b) { return due[size_t(a)] < due[size_t(b)]; });
  clock.set(2000);
  loop.runOnce();
  EXPECT_EQ(fired, expected);
  EXPECT_FALSE(loop.hasTimers());
  EXPECT_EQ(loop.msUntilNextTimer(), -1);

  // A fired timer's id cancels nothing, and a cancelled one set again under a new id fires.
  loop.cancel(ids[size_t(expected.front())]);
  fired.clear();
  loop.setTimeout(10, [&fired] { fired.push_back(-1); });
  clock.advance(10);
  loop.runOnce();
  EXPECT_EQ(fired, std::vector<int>{-1});
}

}  // namespace
}  // namespace drn

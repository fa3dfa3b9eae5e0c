/*
 * Checks how transitions move an object's properties, replace one another, stop and report
 * completion, on a clock moved by hand. A test starts transitions with to(), calls advance() to
 * move the clock and run one step, then reads the object's properties and the callback counters.
 * count() and running() tell what the engine still holds. Where a test gives no timeMs, its
 * numbers rest on a run of 500 ms.
 */
#include "platform/transition/transitions.h"

#include <gtest/gtest.h>

#include "platform/display/stage.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"

namespace drn {
namespace {

// Declaration order matters: the clock must exist before the loop built on it, the loop before the
// transitions, and the stage before the box added to it.
struct TransitionsTest : ::testing::Test {
  ManualClock clock;
  EventLoop loop{clock};
  Transitions transitions{loop};
  Stage stage;
  Rectangle& box = stage.add<Rectangle>(10.f, 10.f);

  // The clock moves first, so the single step that follows sees the new time, however large the
  // jump.
  void advance(int64_t ms) {
    clock.advance(ms);
    transitions.step();
  }
};

TEST_F(TransitionsTest, MovesHalfwayAtMidpointAndLandsExactlyOnceAtTheEnd) {
  box.setPosition(0, 100);
  box.setAlpha(0.2f);
  int completed = 0;
  transitions.to(box, {.x = 100, .width = 30, .alpha = 1, .onComplete = [&] { ++completed; }});
  EXPECT_TRUE(transitions.running());

  advance(250);
  EXPECT_FLOAT_EQ(box.x(), 50);
  EXPECT_FLOAT_EQ(box.width(), 20);
  EXPECT_FLOAT_EQ(box.y(), 100);  // not animated, left alone
  EXPECT_EQ(completed, 0);

  advance(250);
  EXPECT_EQ(box.x(), 100);
  EXPECT_EQ(box.width(), 30);
  EXPECT_EQ(box.alpha(), 1);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(transitions.running());

  advance(500);
  EXPECT_EQ(completed, 1);
}

TEST_F(TransitionsTest, DelayHoldsTheStartAndEasingShapesTheProgress) {
  box.setPosition(0, 0);
  // The run spans 200 to 1200 ms. At 700 ms the progress is (700 - 200) / 1000 = 0.5, which
  // outQuad turns into 0.75, hence y = 75.
  transitions.to(box, {.y = 100, .timeMs = 1000, .delayMs = 200, .easing = easing::outQuad});
  advance(200);
  EXPECT_FLOAT_EQ(box.y(), 0);
  advance(500);
  EXPECT_FLOAT_EQ(box.y(), 75);  // outQuad(0.5)
  advance(500);
  EXPECT_EQ(box.y(), 100);
}

TEST_F(TransitionsTest, EasingTableEndsAndMidpoints) {
  struct Case {
    Easing fn;
    float mid;
  };
  for (auto [fn, mid] :
       {Case{easing::linear, 0.5f}, Case{easing::outQuad, 0.75f}, Case{easing::inOutQuad, 0.5f}}) {
    EXPECT_FLOAT_EQ(fn(0), 0);
    EXPECT_FLOAT_EQ(fn(0.5f), mid);
    EXPECT_FLOAT_EQ(fn(1), 1);
  }
  // At the midpoint inOutQuad equals linear, so only a quarter point tells them apart: 2 * 0.25 *
  // 0.25 = 0.125.
  EXPECT_FLOAT_EQ(easing::inOutQuad(0.25f), 0.125f);
}

TEST_F(TransitionsTest, RemovedTargetEndsQuietly) {
  int completed = 0;
  transitions.to(box, {.x = 100, .onComplete = [&] { ++completed; }});
  advance(100);
  box.removeSelf();
  advance(100);
  stage.collect();
  advance(1000);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(transitions.count(), 0u);
}

TEST_F(TransitionsTest, NewTransitionOnAPropertyReplacesTheOldOneForIt) {
  box.setPosition(0, 0);
  int firstDone = 0, secondDone = 0;
  transitions.to(box, {.x = 100, .y = 100, .onComplete = [&] { ++firstDone; }});
  advance(250);  // x = y = 50
  // Started at 250 ms for 250 ms, this ends at 500 ms together with the older one, so a single
  // step completes both.
  transitions.to(box, {.x = 0, .timeMs = 250, .onComplete = [&] { ++secondDone; }});
  EXPECT_EQ(transitions.count(), 2u);
  advance(250);
  EXPECT_EQ(box.x(), 0);    // the newer one won x
  EXPECT_EQ(box.y(), 100);  // the older one kept y
  EXPECT_EQ(firstDone, 1);
  EXPECT_EQ(secondDone, 1);

  // Fully superseded: dropped without completing.
  transitions.to(box, {.x = 10, .onComplete = [&] { ++firstDone; }});
  transitions.to(box, {.x = 20});
  EXPECT_EQ(transitions.count(), 1u);
  advance(500);
  EXPECT_EQ(box.x(), 20);
  EXPECT_EQ(firstDone, 1);
}

TEST_F(TransitionsTest, OnCompleteMayStartTransitionsAndRemoveObjects) {
  Rectangle& other = stage.add<Rectangle>(5.f, 5.f);
  transitions.to(other, {.x = 50});
  // This callback runs inside step() while the transition on the other object is still under way,
  // so the engine has to bear both a removal and an addition in mid-step.
  transitions.to(box, {.x = 10, .timeMs = 100, .onComplete = [&] {
                         other.removeSelf();
                         transitions.to(box, {.x = 20, .timeMs = 100});
                       }});
  advance(100);
  EXPECT_EQ(box.x(), 10);
  advance(100);
  EXPECT_EQ(box.x(), 20);
  EXPECT_FALSE(transitions.running());
}

TEST_F(TransitionsTest, CancelStopsWhereItIs) {
  box.setPosition(0, 0);
  TransitionId id = transitions.to(box, {.x = 100});
  transitions.to(box, {.alpha = 0});
  advance(250);
  transitions.cancel(id);
  advance(500);
  EXPECT_FLOAT_EQ(box.x(), 50);
  EXPECT_EQ(box.alpha(), 0);
  transitions.to(box, {.x = 0, .y = 5});
  transitions.cancelAll(box);
  EXPECT_EQ(transitions.count(), 0u);
}

}  // namespace
}  // namespace drn

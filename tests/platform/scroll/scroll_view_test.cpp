#include "platform/scroll/scroll_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/display/stage.h"
#include "platform/input/input.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "platform/scroll/touch_relay.h"

namespace drn {
namespace {

struct Relayed {
  TouchPhase phase;
  bool isDrag;
  DisplayObject* target;
};

// A 320 x 200 list whose box spans y 100..300 of the stage, holding three 100-unit squares one
// under another with 5-unit gaps (content height 310, so it scrolls by up to 110).
struct ScrollViewTest : ::testing::Test {
  ManualClock clock;
  EventLoop loop{clock};
  Stage stage;
  Input input{stage};
  ScrollView& list = stage.add<ScrollView>(loop, ScrollViewSpec{160, 100, 320, 200});
  std::vector<Rectangle*> tiles;
  std::vector<Relayed> relayed;

  void SetUp() override {
    for (int n = 0; n < 3; ++n) {
      auto tile = std::make_unique<Rectangle>(100.f, 100.f);
      tile->setPosition(160, 50 + n * 105.f);
      tile->tag = n + 1;
      tiles.push_back(static_cast<Rectangle*>(&list.insertContent(std::move(tile))));
      registerRecorded(*tiles.back());
    }
  }

  void registerRecorded(DisplayObject& o) {
    list.registerTouch(o, [this](const TouchEvent& e) {
      relayed.push_back({e.phase, e.isDrag, e.target});
    });
  }

  std::vector<TouchPhase> phasesFor(DisplayObject* target) const {
    std::vector<TouchPhase> out;
    for (const auto& r : relayed)
      if (r.target == target) out.push_back(r.phase);
    return out;
  }

  // Lets the loop run for `ms` of manual time in frame-sized turns.
  void runFor(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 16) {
      clock.advance(16);
      loop.runOnce();
    }
  }
};

using Phases = std::vector<TouchPhase>;
constexpr auto B = TouchPhase::Began, M = TouchPhase::Moved, E = TouchPhase::Ended,
               C = TouchPhase::Cancelled;

TEST_F(ScrollViewTest, ContentIsPlacedFromTheBoxTopLeftAndFollowsTheOffset) {
  EXPECT_EQ(list.contentBounds().x, 0);
  EXPECT_EQ(list.contentBounds().y, 100);
  EXPECT_TRUE(list.clipsChildren());
  Rect2 first = tiles[0]->contentBounds();
  EXPECT_EQ(first.x, 110);
  EXPECT_EQ(first.y, 100);
  EXPECT_EQ(list.contentHeight(), 310);
  list.scrollTo(30);
  EXPECT_EQ(tiles[0]->contentBounds().y, 70);
}

TEST_F(ScrollViewTest, TapToleranceDecidesTheDragFlag) {
  struct Case {
    std::vector<Point> path;  // offsets from the start, the last one where the touch ends
    bool drag;
  };
  const Case cases[] = {
      {{{0, 10}, {0, 10}}, false}, {{{-10, 0}, {-10, 0}}, false}, {{{10, -10}, {10, -10}}, false},
      {{{0, 11}, {0, 0}}, true},  // came back to the start: still a drag
      {{{0, -11}, {0, 0}}, true},  {{{11, 0}, {0, 0}}, true},     {{{-11, 0}, {0, 0}}, true},
  };
  for (const auto& c : cases) {
    relayed.clear();
    const float x0 = 160, y0 = 150;
    input.began(x0, y0);
    for (size_t i = 0; i + 1 < c.path.size(); ++i) input.moved(x0 + c.path[i].x, y0 + c.path[i].y);
    input.ended(x0 + c.path.back().x, y0 + c.path.back().y);
    ASSERT_EQ(phasesFor(tiles[0]), (Phases{B, M, E}));
    EXPECT_FALSE(relayed.front().isDrag);
    EXPECT_EQ(relayed.back().isDrag, c.drag) << c.path[0].x << "," << c.path[0].y;
    list.scrollTo(0);
  }
}

TEST_F(ScrollViewTest, CancelledIsPassedAndTheNotedObjectsAreForgotten) {
  input.began(160, 150);
  input.cancelled();
  EXPECT_EQ(phasesFor(tiles[0]), (Phases{B, C}));
  relayed.clear();
  // The next touch starts in the gap between the first two tiles: it reaches nobody.
  input.began(160, 202);
  input.ended(160, 202);
  EXPECT_TRUE(relayed.empty());
}

TEST(TouchRelayTest, PhasesAfterTheEndReachNobody) {
  Stage stage;
  auto& container = stage.add<Group>();
  container.setSize(100, 100);
  auto& square = container.add<Rectangle>(50.f, 50.f);
  square.setPosition(25, 25);
  TouchRelay relay;
  int calls = 0;
  relay.add(square, [&](const TouchEvent&) { ++calls; });
  for (auto end : {E, C}) {
    calls = 0;
    relay.began({.phase = B, .x = 25, .y = 25}, container);
    EXPECT_EQ(relay.notedCount(), 1u);
    end == E ? relay.ended({.phase = E, .x = 25, .y = 25})
             : relay.cancelled({.phase = C, .x = 25, .y = 25});
    EXPECT_EQ(relay.notedCount(), 0u);
    relay.moved({.phase = M, .x = 25, .y = 25});
    EXPECT_EQ(calls, 2);
  }
}

TEST_F(ScrollViewTest, NotesWhatContainsThePointEdgesIncluded) {
  struct Case {
    Point at;
    std::vector<int> tags;
  };
  const Case cases[] = {
      {{160, 202}, {}},   // the gap between tiles 1 and 2
      {{160, 200}, {1}},  // tile 1's bottom edge
      {{160, 205}, {2}},  // tile 2's top edge
      {{110, 150}, {1}},  // tile 1's left edge
      {{105, 150}, {}},   // beside it, inside the box
  };
  for (const auto& c : cases) {
    relayed.clear();
    input.began(c.at.x, c.at.y);
    input.ended(c.at.x, c.at.y);
    std::vector<int> tags;
    for (const auto& r : relayed)
      if (r.phase == B) tags.push_back(r.target->tag);
    EXPECT_EQ(tags, c.tags) << c.at.x << "," << c.at.y;
  }
}

TEST_F(ScrollViewTest, OverlappingObjectsAreBothNotedAndTheListStillClaims) {
  // A picture over tile 1, registered too, with a listener that claims nothing: Input reaches it
  // before the list, and its later phases come through the relay alone.
  auto picture = std::make_unique<Rectangle>(100.f, 100.f);
  picture->setPosition(160, 50);
  auto& pic = list.insertContent(std::move(picture));
  registerRecorded(pic);
  Phases seenDirectly;
  pic.onTouch = [&](const TouchEvent& e) {
    seenDirectly.push_back(e.phase);
    return false;
  };

  input.began(160, 150);
  input.moved(160, 130);
  input.ended(160, 130);
  EXPECT_EQ(phasesFor(tiles[0]), (Phases{B, M, E}));
  EXPECT_EQ(phasesFor(&pic), (Phases{B, M, E}));
  EXPECT_EQ(seenDirectly, (Phases{B}));
  EXPECT_TRUE(relayed.back().isDrag);
  EXPECT_EQ(list.scrollY(), 20);  // the drag went to the list as well
}

TEST_F(ScrollViewTest, OnlyPointsInsideTheVisibleBoxNoteObjects) {
  list.scrollTo(100);  // tile 1 now lies at y 0..100, above the box
  EXPECT_EQ(list.scrollY(), 100);
  input.began(160, 50);
  input.ended(160, 50);
  EXPECT_TRUE(relayed.empty());
  // Called directly, outside the box: not claimed.
  TouchEvent outside{.phase = B, .x = 160, .y = 50, .xStart = 160, .yStart = 50};
  EXPECT_FALSE(list.onTouch(outside));
}

TEST_F(ScrollViewTest, HandlersMayRemoveAndRegisterObjectsMidTouch) {
  list.registerTouch(*tiles[1], [&](const TouchEvent&) {});
  Rectangle* extra = nullptr;
  list.registerTouch(*tiles[0], [&](const TouchEvent& e) {
    relayed.push_back({e.phase, e.isDrag, e.target});
    if (e.phase == B) {
      tiles[0]->removeSelf();  // removed while its own handler runs: later phases skip it
      auto r = std::make_unique<Rectangle>(10.f, 10.f);
      extra = static_cast<Rectangle*>(&list.insertContent(std::move(r)));
      registerRecorded(*extra);
    }
  });
  input.began(160, 150);
  input.moved(160, 140);
  input.ended(160, 140);
  stage.collect();
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(relayed[0].phase, B);
}

TEST_F(ScrollViewTest, DragFollowsTheFingerAndBouncesBackIntoRange) {
  input.began(160, 250);
  input.moved(160, 200);
  EXPECT_EQ(list.scrollY(), 50);
  input.moved(160, 100);  // 150 of travel: 110 in range, then half of the remaining 40
  EXPECT_EQ(list.scrollY(), 130);
  input.ended(160, 100);
  runFor(100);
  EXPECT_GT(list.scrollY(), 110);
  EXPECT_LT(list.scrollY(), 130);
  runFor(400);
  EXPECT_EQ(list.scrollY(), 110);

  // Past the top.
  list.scrollTo(0);
  input.began(160, 150);
  input.moved(160, 190);
  EXPECT_EQ(list.scrollY(), -20);
  EXPECT_EQ(tiles[0]->contentBounds().y, 120);
  input.ended(160, 190);
  runFor(500);
  EXPECT_EQ(list.scrollY(), 0);

  // A touch that catches the content mid-bounce holds it there.
  input.began(160, 150);
  input.moved(160, 250);
  input.ended(160, 250);
  runFor(100);
  const float caught = list.scrollY();
  ASSERT_LT(caught, 0);
  input.began(160, 150);
  runFor(500);
  EXPECT_EQ(list.scrollY(), caught);
  input.cancelled();
  runFor(500);
  EXPECT_EQ(list.scrollY(), 0);
}

TEST_F(ScrollViewTest, WheelGlidesOnTheLoopClockAndScrollToClamps) {
  input.wheel(160, 150, 30);
  EXPECT_EQ(list.scrollY(), 0) << "the wheel glides, it does not jump";
  runFor(16);
  EXPECT_GT(list.scrollY(), 0);
  EXPECT_LT(list.scrollY(), 30);
  input.wheel(160, 150, 30);  // a second step mid-glide adds to where the first was heading
  runFor(200);
  EXPECT_EQ(list.scrollY(), 60);
  EXPECT_FALSE(list.moving());
  input.wheel(160, 150, 1000);
  runFor(200);
  EXPECT_EQ(list.scrollY(), 110);
  input.wheel(160, 150, -1000);
  runFor(200);
  EXPECT_EQ(list.scrollY(), 0);
  list.scrollTo(-5);
  EXPECT_EQ(list.scrollY(), 0);

  ScrollView& empty = stage.add<ScrollView>(loop, ScrollViewSpec{160, 400, 320, 50});
  EXPECT_EQ(empty.contentHeight(), 0);
  empty.scrollTo(20);
  EXPECT_EQ(empty.scrollY(), 0);
}

// Releases with speed: the list coasts on the loop clock. A drag is played frame by frame:
// each (ms, dy) step moves the finger dy from the previous point after ms of manual time.
struct FlingTest : ScrollViewTest {
  void SetUp() override {
    ScrollViewTest::SetUp();
    // Thirty tiles in all: content 3145 high, so the list scrolls by up to 2945.
    for (int n = 3; n < 30; ++n) {
      auto tile = std::make_unique<Rectangle>(100.f, 100.f);
      tile->setPosition(160, 50 + n * 105.f);
      registerRecorded(list.insertContent(std::move(tile)));
    }
  }

  struct Step {
    int64_t ms;
    float dy;
  };
  // Touches at (160, y0), plays the steps, and lifts the finger where it is.
  void flick(float y0, const std::vector<Step>& steps, int id = 1) {
    float y = y0;
    input.began(160, y, id);
    for (const Step& s : steps) {
      clock.advance(s.ms);
      loop.runOnce();
      y += s.dy;
      if (s.dy != 0) input.moved(160, y, id);
    }
    input.ended(160, y, id);
  }

  // Runs frames until the list stops moving; returns the frames' offsets.
  std::vector<float> untilStill(int64_t limitMs = 10000) {
    std::vector<float> path;
    for (int64_t t = 0; list.moving() && t < limitMs; t += 16) {
      clock.advance(16);
      loop.runOnce();
      path.push_back(list.scrollY());
    }
    EXPECT_FALSE(list.moving());
    return path;
  }
};

std::vector<FlingTest::Step> steady(int frames, float dyPerFrame) {
  return std::vector<FlingTest::Step>(frames, {16, dyPerFrame});
}

TEST_F(FlingTest, ReleaseSpeedCarriesTheListOnAndItSlowsToAStop) {
  // 150 units up in 96 ms: 1.5625 units a ms, which the deceleration (0.998 a ms, a time
  // constant of 499.5 ms) turns into 499.5 * (1.5625 - 0.02) more units before it stops.
  flick(280, steady(6, -25));
  ASSERT_EQ(list.scrollY(), 150);
  ASSERT_TRUE(list.moving());
  const std::vector<float> path = untilStill();
  EXPECT_NEAR(list.scrollY(), 150 + 499.5f * (150.f / 96 - 0.02f), 2);
  float last = 150, lastStep = 1e9f;
  for (float y : path) {
    EXPECT_GE(y, last);
    EXPECT_LE(y - last, lastStep + 0.01f) << "it only slows down";
    lastStep = y - last;
    last = y;
  }
  EXPECT_LT(path.size() * 16, 3000u);

  // The same flick down from there comes back by as much.
  const float from = list.scrollY();
  flick(130, steady(6, 25));
  untilStill();
  EXPECT_NEAR(list.scrollY(), from - 150 - 499.5f * (150.f / 96 - 0.02f), 2);
}

TEST_F(FlingTest, OnlyTheLastMomentsOfTheDragCount) {
  const struct {
    const char* what;
    std::vector<Step> steps;
    float travel;  // after the release
  } cases[] = {
      {"rested 60 ms before lifting", {{16, -50}, {16, -50}, {60, 0}}, 0},
      {"all at one instant", {{0, -50}, {0, -50}}, 0},
      {"slower than 0.1 a ms", {{16, -1}, {16, -1}, {16, -1}, {16, -1}}, 0},
      // A fast start then 100 ms at 0.5 a ms: only the slow end counts.
      {"slow end of a fast drag",
       {{16, -100}, {16, -100}, {20, -10}, {20, -10}, {20, -10}, {20, -10}, {20, -10}},
       499.5f * (0.5f - 0.02f)},
  };
  for (const auto& c : cases) {
    list.scrollTo(0);
    flick(290, c.steps);
    const float released = list.scrollY();
    untilStill();
    EXPECT_NEAR(list.scrollY() - released, c.travel, 2) << c.what;
  }
}

TEST_F(FlingTest, AFlingIntoAnEndSpringsPastItAndBack) {
  const struct {
    const char* what;
    float startAt, fingerFrom, dyPerFrame, end;
  } cases[] = {
      {"bottom", 2800, 280, -25, 2945},
      {"top", 140, 130, 25, 0},
  };
  for (const auto& c : cases) {
    list.scrollTo(c.startAt);
    flick(c.fingerFrom, steady(4, c.dyPerFrame));
    float furthest = 0;
    for (float y : untilStill()) furthest = std::max(furthest, std::fabs(y - c.end));
    EXPECT_EQ(list.scrollY(), c.end) << c.what;
    EXPECT_GT(furthest, 10) << c.what << ": it went past the end";
    EXPECT_LE(furthest, 120) << c.what;
  }
}

TEST_F(FlingTest, ATouchStopsAFlingAndIsADragForTheRelay) {
  flick(280, steady(6, -25));
  runFor(160);
  ASSERT_TRUE(list.moving());
  const float caught = list.scrollY();
  // A point on a tile, not in a gap, at the offset where the touch catches the list.
  const float y = std::fmod(50 + caught, 105.f) > 90 ? 165 : 150;
  relayed.clear();
  input.began(160, y, 2);
  runFor(300);
  EXPECT_EQ(list.scrollY(), caught);
  input.ended(160, y, 2);
  ASSERT_FALSE(relayed.empty());
  EXPECT_TRUE(relayed.front().isDrag) << "it stopped the list";
  EXPECT_TRUE(relayed.back().isDrag) << "so it is no tap";
  runFor(300);
  EXPECT_EQ(list.scrollY(), caught) << "a touch that did not move throws nothing";

  // On the still list the same touch is a tap again.
  relayed.clear();
  input.began(160, y, 3);
  input.ended(160, y, 3);
  ASSERT_FALSE(relayed.empty());
  EXPECT_FALSE(relayed.back().isDrag);
}

}  // namespace
}  // namespace drn

#include "platform/scroll/scroll_view.h"

#include <gtest/gtest.h>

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
  ScrollView& list = stage.add<ScrollView>(loop, input, ScrollViewSpec{160, 100, 320, 200});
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
  // A picture over tile 1, registered too, with a listener that claims nothing as the app's
  // index recorder does: Input reaches it before the list.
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
  EXPECT_EQ(seenDirectly, (Phases{B, M, E}));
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

TEST_F(ScrollViewTest, WheelAndScrollToClamp) {
  input.wheel(160, 150, 30);
  EXPECT_EQ(list.scrollY(), 30);
  input.wheel(160, 150, 1000);
  EXPECT_EQ(list.scrollY(), 110);
  input.wheel(160, 150, -1000);
  EXPECT_EQ(list.scrollY(), 0);
  list.scrollTo(-5);
  EXPECT_EQ(list.scrollY(), 0);

  ScrollView& empty = stage.add<ScrollView>(loop, input, ScrollViewSpec{160, 400, 320, 50});
  EXPECT_EQ(empty.contentHeight(), 0);
  empty.scrollTo(20);
  EXPECT_EQ(empty.scrollY(), 0);
}

}  // namespace
}  // namespace drn

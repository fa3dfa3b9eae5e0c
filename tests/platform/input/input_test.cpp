/*
 * Feeds touches and wheel turns straight into Input over a bare Stage, with no host or clock, and
 * checks which objects hear them and in what order. The fixture's rectangles write each phase they
 * receive to a shared log and either claim or decline it, and most tests compare that log with an
 * expected sequence. A claimed touch stays with its claimer, while an unclaimed one is hit-tested
 * again at each point. Objects removed during a touch are released later by the stage's collect().
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/stage.h"

namespace drn {
namespace {

// A stage with objects that record every phase they receive as "name:phase".
class InputTest : public ::testing::Test {
 protected:
  Stage stage;
  // Built from stage, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  Input input{stage};
  std::vector<std::string> log;

  // With the anchor at its corner, r gives the top left and the size, so {50, 50, 100, 100} covers
  // 50 to 150. The parent owns the rectangle, and the returned reference lasts only as long as it
  // does.
  Rectangle& box(DisplayObject& parent, const std::string& name, Rect2 r, bool claims) {
    auto& o = parent.add<Rectangle>(r.w, r.h);
    o.setAnchor(0, 0);
    o.setPosition(r.x, r.y);
    o.name = name;
    // A test that assigns its own onTouch replaces this listener, and the object then no longer
    // writes to the log by itself.
    o.onTouch = [this, &o, claims](const TouchEvent& e) {
      log.push_back(o.name + ":" + phaseName(e.phase));
      // The target has to be the listening object even when the touch arrives by focus and the
      // point lies elsewhere.
      EXPECT_EQ(e.target, &o);
      return claims;
    };
    return o;
  }

  void tap(float x, float y) {
    input.began(x, y);
    input.ended(x, y);
  }
};

using Log = std::vector<std::string>;

TEST_F(InputTest, TopmostClaimerTakesEveryPhaseAndHidesTheTouchFromObjectsBelow) {
  box(stage, "below", {0, 0, 100, 100}, true);
  auto& layer = stage.add<Group>();
  box(layer, "above", {50, 50, 100, 100}, true);

  // (60, 60) lies in both boxes, so the missing "below" entries show that the claim stopped the
  // search. (10, 10), tapped later, lies only in the lower one.
  input.began(60, 60);
  input.moved(200, 200);  // far outside: the focus keeps the touch
  input.ended(200, 200);
  EXPECT_EQ(log, (Log{"above:began", "above:moved", "above:ended"}));

  log.clear();
  tap(10, 10);
  EXPECT_EQ(log, (Log{"below:began", "below:ended"}));
}

TEST_F(InputTest, ChildrenAreOfferedBeforeTheirParentAndADecliningListenerSeesOnlyTheBeginning) {
  // A listener that claims nothing above a container that claims the touch: the later phases
  // are the container's alone (its relay is what hands them on).
  auto& container = box(stage, "list", {0, 0, 320, 400}, true);
  box(container, "tile", {0, 0, 320, 100}, false);

  input.began(10, 10);
  input.moved(10, 50);
  input.ended(10, 50);
  EXPECT_EQ(log, (Log{"tile:began", "list:began", "list:moved", "list:ended"}));
}

TEST_F(InputTest, UnclaimedTouchIsHitTestedAgainAtEachPoint) {
  box(stage, "left", {0, 0, 100, 100}, false);
  box(stage, "right", {200, 0, 100, 100}, false);

  // Nobody claims, so "right" hears a move without ever having had a beginning, and the end over
  // empty space reaches no one.
  input.began(10, 10);
  input.moved(250, 10);
  input.moved(50, 10);   // back over the first: it is offered the touch again
  input.ended(150, 10);  // over nothing
  EXPECT_EQ(log, (Log{"left:began", "right:moved", "left:moved"}));
}

TEST_F(InputTest, HitTestSkipsWhatCannotBeTouched) {
  struct Case {
    const char* what;
    std::function<void(Rectangle& target, Group& parent)> setup;
    Point at;
    bool reached;
  };
  // Each case starts from a 100 x 100 target at the parent's origin and changes one condition.
  // Under the scaled parent the target reaches 200, so (190, 190) hits it.
  const std::vector<Case> cases = {
      {"edge is inside", [](Rectangle&, Group&) {}, {100, 100}, true},
      {"just outside", [](Rectangle&, Group&) {}, {100.5f, 50}, false},
      {"invisible", [](Rectangle& t, Group&) { t.setVisible(false); }, {50, 50}, false},
      {"invisible parent", [](Rectangle&, Group& p) { p.setVisible(false); }, {50, 50}, false},
      {"transparent", [](Rectangle& t, Group&) { t.setAlpha(0); }, {50, 50}, false},
      {"hit-testable while invisible",
       [](Rectangle& t, Group&) {
         t.setVisible(false);
         t.hitTestable = true;
       },
       {50, 50},
       true},
      {"clipped by its parent",
       [](Rectangle&, Group& p) {
         // The target still extends to 100, but the clip ends at 40, before the tap at 50. The
         // next case moves the clip's edge to 60 and the same tap gets through.
         p.setSize(40, 40);
         p.setClipsChildren(true);
       },
       {50, 50},
       false},
      {"inside the clip",
       [](Rectangle&, Group& p) {
         p.setSize(60, 60);
         p.setClipsChildren(true);
       },
       {50, 50},
       true},
      {"parent takes no child touches",
       [](Rectangle&, Group& p) { p.touchChildren = false; },
       {50, 50},
       false},
      {"scaled parent", [](Rectangle&, Group& p) { p.setScale(2, 2); }, {190, 190}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears away the previous case's objects, which could otherwise catch this case's tap and
    // fill the log.
    stage.removeAllChildren();
    log.clear();
    auto& parent = stage.add<Group>();
    auto& target = box(parent, "t", {0, 0, 100, 100}, true);
    c.setup(target, parent);
    tap(c.at.x, c.at.y);
    EXPECT_EQ(!log.empty(), c.reached);
  }
}

TEST_F(InputTest, EventsCarryTheStartingPoint) {
  std::vector<TouchEvent> seen;
  auto& o = box(stage, "o", {0, 0, 300, 300}, true);
  o.onTouch = [&](const TouchEvent& e) {
    seen.push_back(e);
    return true;
  };
  input.began(10, 20, 3);
  input.moved(40, 70, 3);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].id, 3);
  EXPECT_FLOAT_EQ(seen[1].x, 40);
  EXPECT_FLOAT_EQ(seen[1].xStart, 10);
  EXPECT_FLOAT_EQ(seen[1].yStart, 20);
}

TEST_F(InputTest, RemovedFocusEndsTheTouchQuietly) {
  auto& o = box(stage, "o", {0, 0, 100, 100}, true);
  // This box lies under (5, 5), where the later phases go. Its silence shows that losing the focus
  // object ends the touch instead of starting a new hit test.
  box(stage, "other", {0, 0, 10, 10}, true);  // above, but not under the point
  input.began(50, 50);
  o.removeSelf();
  input.moved(5, 5);
  input.ended(5, 5);
  EXPECT_EQ(log, (Log{"o:began"}));
  stage.collect();
}

TEST_F(InputTest, HandlerMayRemoveItselfDuringDelivery) {
  auto& o = box(stage, "o", {0, 0, 100, 100}, true);
  o.onTouch = [&](const TouchEvent&) {
    o.removeSelf();
    return true;
  };
  // Added last, so it lies on top and hears the beginning before "o" does. It also hears the end:
  // "o" claimed the touch but had removed itself, so the claim did not hold and the point was
  // tested again.
  box(stage, "watcher", {0, 0, 100, 100}, false);
  tap(50, 50);  // no crash; the stage frees the object later
  stage.collect();
  EXPECT_EQ(log, (Log{"watcher:began", "watcher:ended"}));
}

TEST_F(InputTest, SetFocusHandsLaterPhasesToAnotherObject) {
  auto& taker = box(stage, "taker", {200, 200, 10, 10}, true);
  auto& first = box(stage, "first", {0, 0, 100, 100}, false);
  first.onTouch = [&](const TouchEvent& e) {
    log.push_back(std::string("first:") + phaseName(e.phase));
    // The focus set here outlasts the handler's own false, and "taker" gets the end although the
    // point is nowhere near it.
    if (e.phase == TouchPhase::Began) input.setFocus(e.id, &taker);
    return false;
  };
  input.began(50, 50);
  input.ended(50, 50);
  EXPECT_EQ(log, (Log{"first:began", "taker:ended"}));
}

TEST_F(InputTest, ModalRootKeepsTouchesFromWhatLiesBeneath) {
  auto& scenes = stage.add<Group>();
  auto& overlays = stage.add<Group>();
  auto& alerts = stage.add<Group>();
  box(scenes, "scene", {0, 0, 320, 480}, true);
  auto& panel = box(overlays, "panel", {100, 100, 50, 50}, true);
  // Groups added later lie on top. With overlays as the root, the scenes beneath are shut out
  // while the alerts above still receive touches.
  input.setModalRoot(&overlays);

  tap(10, 10);
  EXPECT_TRUE(log.empty()) << "the scene below the overlay was touched";
  tap(120, 120);
  EXPECT_EQ(log, (Log{"panel:began", "panel:ended"}));

  log.clear();
  box(alerts, "alert", {0, 0, 50, 50}, true);
  tap(10, 10);
  EXPECT_EQ(log, (Log{"alert:began", "alert:ended"}));

  log.clear();
  input.setModalRoot(&panel);  // a root deeper in the tree: its siblings are out too
  box(overlays, "sibling", {200, 200, 50, 50}, true);
  tap(210, 210);
  EXPECT_TRUE(log.empty());

  input.setModalRoot(nullptr);
  // This point misses the alert, which ends at 50, so with the root cleared the scene is reached
  // again.
  tap(10, 200);
  EXPECT_EQ(log, (Log{"scene:began", "scene:ended"}));
}

TEST_F(InputTest, WheelGoesTopDownUntilUsed) {
  std::vector<std::string> wheels;
  auto& below = box(stage, "below", {0, 0, 100, 100}, false);
  auto& above = box(stage, "above", {0, 0, 100, 100}, false);
  bool aboveUses = false;
  below.onWheel = [&](float dy) {
    wheels.push_back("below " + std::to_string(static_cast<int>(dy)));
    return true;
  };
  above.onWheel = [&](float) {
    wheels.push_back("above");
    return aboveUses;
  };
  // The upper object is asked first and declines, so the lower one gets the same delta. Once
  // aboveUses is true the second turn stops at the top.
  input.wheel(50, 50, 12);
  aboveUses = true;
  input.wheel(50, 50, 12);
  input.wheel(150, 50, 12);  // over nothing
  EXPECT_EQ(wheels, (Log{"above", "below 12", "above"}));
}

}  // namespace
}  // namespace drn

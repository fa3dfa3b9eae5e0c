/*
 * Drives go-tos and overlays on a manual clock and compares the events the manager reports with
 * the expected order. The fixture registers factories for scripted scenes, and each scene hands
 * its events to the entry in actions under its own name, which is how a test makes a scene build
 * objects or ask for another change from inside a handler. The manager's onEvent hook fills the
 * log, and take() empties it between steps. Timed changes progress only through advance.
 */
#include "platform/scene/scene_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/stage.h"
#include "platform/input/input.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "platform/transition/transitions.h"

namespace drn {
namespace {

using Log = std::vector<std::string>;

// With no effect named, a timed go-to cross-fades, as the first test measures.
SceneOptions timed(int timeMs, std::string effect = {}) {
  SceneOptions o;
  o.timeMs = timeMs;
  o.effect = std::move(effect);
  return o;
}

// A scene that answers events directly and runs an optional action for each.
class ScriptedScene : public Scene {
 public:
  // A null counter means the scene is not counted. Otherwise the constructor and destructor keep
  // it equal to the number of live objects, so zero proves they were freed.
  ScriptedScene(std::string name, int* alive) : Scene(std::move(name)), alive_(alive) {
    if (alive_) ++*alive_;
  }
  ~ScriptedScene() override {
    if (alive_) --*alive_;
  }
  void dispatch(Scene&, const SceneEvent& e) override {
    if (onEvent) onEvent(*this, e);
  }
  std::function<void(ScriptedScene&, const SceneEvent&)> onEvent;

 private:
  int* alive_;
};

class SceneManagerTest : public ::testing::Test {
 protected:
  // The members are declared in order of need: the loop takes the clock, the input takes the
  // stage, and the manager takes the loop, stage and transitions.
  ManualClock clock;
  EventLoop loop{clock};
  Stage stage;
  Transitions transitions{loop};
  Input input{stage};
  SceneManager scenes{loop, stage, transitions};
  Log log;
  int overlaysAlive = 0;
  int overlaysMade = 0;
  // Looked up at each event, so a test may set or change an action after the scene was registered.
  std::map<std::string, std::function<void(ScriptedScene&, const SceneEvent&)>> actions;

  void SetUp() override {
    scenes.setInput(&input);
    scenes.setContentSize(320, 480);
    // An event without a phase is logged without the slash, as in "a:create" beside "a:show/will".
    scenes.onEvent = [this](const std::string& scene, const SceneEvent& e) {
      const std::string phase = scenePhaseText(e.phase);
      log.push_back(scene + ":" + sceneEventText(e.name) + (phase.empty() ? "" : "/" + phase));
    };
    for (const char* name : {"a", "b", "c"}) add(name, nullptr);
    add("overlay", &overlaysAlive);
  }

  void add(const std::string& name, int* alive) {
    // The factory runs each time the manager needs a new object, so overlaysMade counts
    // constructions while overlaysAlive counts survivors.
    scenes.registerScene(name, [this, name, alive] {
      if (alive) ++overlaysMade;
      auto s = std::make_unique<ScriptedScene>(name, alive);
      s->onEvent = [this, name](ScriptedScene& self, const SceneEvent& e) {
        auto it = actions.find(name);
        if (it != actions.end()) it->second(self, e);
      };
      return s;
    });
  }

  // Moves the clock and runs one turn: due timers, then the transitions.
  void advance(int ms) {
    clock.advance(ms);
    loop.runOnce();
    transitions.step();
  }

  // Leaves the log empty, so the next check sees just the events that came after this one.
  Log take() { return std::exchange(log, {}); }
};

TEST_F(SceneManagerTest, GotoWithTimeSendsWillEventsAtOnceAndDidEventsWhenTimeIsUp) {
  scenes.gotoScene("a");
  EXPECT_EQ(take(), (Log{"a:create", "a:show/will", "a:show/did"}));

  // The entering scene hears its will event before the leaving one; at the end the order turns
  // round, and hide/did comes before show/did.
  scenes.gotoScene("b", timed(500));
  EXPECT_EQ(take(), (Log{"b:create", "b:show/will", "a:hide/will"}));
  EXPECT_TRUE(scenes.transitioning());
  EXPECT_EQ(scenes.currentName(), "b");

  advance(250);
  EXPECT_TRUE(log.empty());
  Group& aView = scenes.find("a")->view();
  Group& bView = scenes.find("b")->view();
  EXPECT_NEAR(bView.alpha(), 0.5f, 0.05f) << "cross-fade in";
  EXPECT_NEAR(aView.alpha(), 0.5f, 0.05f) << "cross-fade out";

  // 250 + 249 = 499 ms, one short of the 500 asked for, so no did event may have been sent yet.
  advance(249);
  EXPECT_TRUE(log.empty());
  advance(1);
  EXPECT_EQ(take(), (Log{"a:hide/did", "b:show/did"}));
  EXPECT_FALSE(scenes.transitioning());
  EXPECT_FLOAT_EQ(bView.alpha(), 1);
  EXPECT_FALSE(aView.visible()) << "the old view is hidden";
  EXPECT_EQ(aView.parent(), bView.parent()) << "...and left on the stage";

  // With no time given, the whole change, did events included, is over before gotoScene returns.
  scenes.gotoScene("a");
  EXPECT_EQ(take(), (Log{"a:show/will", "b:hide/will", "b:hide/did", "a:show/did"}))
      << "a scene is created only once";
}

TEST_F(SceneManagerTest, GotoAskedInsideWillShowIsHonouredAfterTheCurrentChange) {
  actions["a"] = [this](ScriptedScene&, const SceneEvent& e) {
    // Asked while a is still being shown: a gets its show/did first, and b then starts within the
    // outer gotoScene call, before the clock moves.
    if (e.name == SceneEventName::Show && e.phase == ScenePhase::Will) scenes.gotoScene("b", timed(500));
  };
  scenes.gotoScene("a");
  EXPECT_EQ(take(), (Log{"a:create", "a:show/will", "a:show/did", "b:create", "b:show/will",
                         "a:hide/will"}));
  advance(500);
  EXPECT_EQ(take(), (Log{"a:hide/did", "b:show/did"}));
  EXPECT_EQ(scenes.currentName(), "b");
}

TEST_F(SceneManagerTest, GotoAskedDuringAChangeWaitsForIt) {
  scenes.gotoScene("a");
  scenes.gotoScene("b", timed(500));
  scenes.gotoScene("c");
  take();
  // This one step ends the change to b and then runs the waiting change to c from start to finish,
  // as that one has no time of its own.
  advance(500);
  EXPECT_EQ(take(), (Log{"a:hide/did", "b:show/did", "c:create", "c:show/will", "b:hide/will",
                         "b:hide/did", "c:show/did"}));
}

TEST_F(SceneManagerTest, GotoTheSceneBeingEnteredIsIgnored) {
  scenes.gotoScene("a");
  scenes.gotoScene("b", timed(500));
  take();
  // b is already the target, so the request is dropped, not queued: the log shows no further event
  // after b's show/did.
  scenes.gotoScene("b");
  advance(500);
  EXPECT_EQ(take(), (Log{"a:hide/did", "b:show/did"}));
  EXPECT_EQ(scenes.currentName(), "b");
}

TEST_F(SceneManagerTest, RemoveHiddenDropsEveryViewButTheCurrentOne) {
  scenes.gotoScene("a");
  // A marker: if the old view were kept, it would still have this child when a is shown again.
  scenes.find("a")->view().add<Rectangle>(10, 10);
  scenes.gotoScene("b");
  scenes.removeHidden();
  stage.collect();
  EXPECT_FALSE(scenes.find("a")->hasView());
  EXPECT_TRUE(scenes.find("b")->hasView());
  scenes.gotoScene("a");
  EXPECT_EQ(scenes.find("a")->view().numChildren(), 0u) << "recreated empty";
  EXPECT_TRUE(scenes.find("a")->view().visible());
}

TEST_F(SceneManagerTest, OverlayIsBuiltAtEachOpeningAndDestroyedAtClosing) {
  scenes.gotoScene("a");
  take();
  SceneOptions opening = timed(200, "zoomOutInFade");
  opening.params["item"] = 7;
  int itemSeen = 0;
  actions["overlay"] = [&](ScriptedScene&, const SceneEvent& e) {
    // The parameter must be stored as an int, as any_cast throws on any other type, and at()
    // throws if the key is missing.
    if (e.name == SceneEventName::Create) itemSeen = std::any_cast<int>(e.params.at("item"));
  };

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    scenes.showOverlay("overlay", opening);
    EXPECT_EQ(take(), (Log{"overlay:create", "overlay:show/will"}));
    EXPECT_EQ(itemSeen, 7);
    Scene* opened = scenes.overlay();
    ASSERT_NE(opened, nullptr);
    // A second request while the overlay is open makes no new object and sends no event, as the
    // next log check confirms.
    scenes.showOverlay("overlay", opening);  // one at a time
    EXPECT_EQ(scenes.overlay(), opened);
    advance(200);
    EXPECT_EQ(take(), (Log{"overlay:show/did"}));

    scenes.hideOverlay(200, "zoomOutInFade");
    EXPECT_EQ(take(), (Log{"overlay:hide/will"}));
    advance(200);
    EXPECT_EQ(take(), (Log{"overlay:hide/did", "overlay:destroy"}));
    EXPECT_EQ(scenes.overlay(), nullptr);
    // The overlay may outlive its destroy event until the loop has had another turn, so the live
    // count is read after one.
    loop.runOnce();
    EXPECT_EQ(overlaysAlive, 0) << "the closed overlay was not freed";
    EXPECT_EQ(overlaysMade, round);
  }
  EXPECT_EQ(scenes.currentName(), "a");
}

TEST_F(SceneManagerTest, ZoomEffectScalesAboutTheContentCentre) {
  scenes.showOverlay("overlay", timed(200, "zoomOutInFade"));
  Group& view = scenes.overlay()->view();
  auto& centre = view.add<Rectangle>(2, 2);
  centre.setPosition(160, 240);
  auto& corner = view.add<Rectangle>(2, 2);
  corner.setPosition(0, 0);
  // The clock has not moved, so this step applies the effect's starting values: scale 0.7 and
  // alpha 0.
  transitions.step();
  EXPECT_NEAR(view.scaleX(), 0.7f, 0.01f);
  EXPECT_NEAR(view.alpha(), 0, 0.01f);
  Rect2 c = centre.contentBounds();
  EXPECT_NEAR(c.x + c.w / 2, 160, 0.01f);
  EXPECT_NEAR(c.y + c.h / 2, 240, 0.01f);
  // The corner's centre lies 160 left of the content centre, so at scale 0.7 it moves to 160 - 112
  // = 48. Its half width is then 0.7, which puts the left edge at 47.3.
  EXPECT_NEAR(corner.contentBounds().x + 0.7f, 160 - 0.7f * 160, 0.01f);
  advance(200);
  EXPECT_FLOAT_EQ(view.scaleX(), 1);
  EXPECT_FLOAT_EQ(view.alpha(), 1);
  EXPECT_NEAR(corner.contentBounds().x, -1, 0.01f) << "children keep content coordinates";
}

TEST_F(SceneManagerTest, OpenOverlayTakesEveryTouchAndTheSceneBeneathHearsNothing) {
  int sceneTouches = 0, overlayTouches = 0;
  actions["a"] = [&](ScriptedScene& self, const SceneEvent& e) {
    // Objects are added at create alone; acting on the show events too would stack more rectangles
    // on the view.
    if (e.name != SceneEventName::Create) return;
    auto& r = self.view().add<Rectangle>(320, 480);
    r.setPosition(160, 240);
    r.onTouch = [&](const TouchEvent&) { return ++sceneTouches, true; };
  };
  actions["overlay"] = [&](ScriptedScene& self, const SceneEvent& e) {
    if (e.name != SceneEventName::Create) return;
    auto& r = self.view().add<Rectangle>(40, 40);
    r.setPosition(160, 240);
    r.onTouch = [&](const TouchEvent&) { return ++overlayTouches, true; };
  };
  scenes.gotoScene("a");
  take();
  scenes.showOverlay("overlay", timed(200, "zoomOutInFade"));
  advance(200);
  input.began(10, 10);  // outside the overlay's panel, on the scene beneath
  input.ended(10, 10);
  input.began(160, 240);
  input.ended(160, 240);
  EXPECT_EQ(sceneTouches, 0);
  // The two are the began and ended of the press on the panel; the press at (10, 10) reached
  // neither rectangle.
  EXPECT_EQ(overlayTouches, 2);

  scenes.hideOverlay(200, "zoomOutInFade");
  advance(100);
  // While it fades out, neither the overlay nor the scene beneath takes a touch.
  for (Point at : {Point{160, 240}, Point{10, 10}}) {
    input.began(at.x, at.y);
    input.ended(at.x, at.y);
  }
  EXPECT_EQ(overlayTouches, 2);
  EXPECT_EQ(sceneTouches, 0);
  advance(100);
  input.began(160, 240);
  input.ended(160, 240);
  EXPECT_EQ(sceneTouches, 2) << "reachable again once the overlay is gone";

  // rfind from position 0 matches only at the start of the line, so this asserts that the
  // overlay's opening and closing sent scene a no event.
  for (const auto& line : log) EXPECT_NE(line.rfind("a:", 0), 0u) << line;
}

TEST_F(SceneManagerTest, OpeningAskedWhileAnOverlayClosesWaitsUntilItIsGone) {
  scenes.gotoScene("a");
  scenes.showOverlay("overlay", timed(200, "zoomOutInFade"));
  advance(200);
  take();
  scenes.hideOverlay(200, "zoomOutInFade");
  advance(50);
  // Asked 50 ms into a 200 ms closing, so nothing is built yet and the first overlay stays the
  // only one made.
  scenes.showOverlay("overlay", timed(200, "zoomOutInFade"));
  EXPECT_EQ(take(), (Log{"overlay:hide/will"}));
  EXPECT_EQ(overlaysMade, 1);
  // 50 + 150 = 200 ms ends the closing, and the waiting opening starts in the same step, after the
  // destroy event.
  advance(150);
  EXPECT_EQ(take(),
            (Log{"overlay:hide/did", "overlay:destroy", "overlay:create", "overlay:show/will"}));
  EXPECT_EQ(overlaysMade, 2);
  advance(200);
  EXPECT_EQ(take(), (Log{"overlay:show/did"}));
  // The new overlay is modal: a touch on the scene beneath reaches nothing of it.
  int sceneTouches = 0;
  auto& r = scenes.find("a")->view().add<Rectangle>(320, 480);
  r.setPosition(160, 240);
  r.onTouch = [&](const TouchEvent&) { return ++sceneTouches, true; };
  input.began(10, 10);
  input.ended(10, 10);
  EXPECT_EQ(sceneTouches, 0);
}

// A second finger held on a button of a view that leaves: the button hears "cancelled" as the
// view starts to leave, and neither its release nor any later phase.
TEST_F(SceneManagerTest, ALeavingViewCancelsTheTouchesItsObjectsHold) {
  std::map<std::string, std::vector<TouchPhase>> heard;
  std::function<void()> leave;  // run by the first finger's release, as a button's would
  auto button = [&](ScriptedScene& self, const std::string& name, float y) {
    auto& r = self.view().add<Rectangle>(100, 40);
    r.setPosition(160, y);
    r.onTouch = [&, name, rect = &r](const TouchEvent& e) {
      heard[name].push_back(e.phase);
      // Focus is taken per finger id, so both fingers are held by this rectangle when the view
      // starts to leave.
      if (e.phase == TouchPhase::Began) input.setFocus(e.id, rect);
      // Only the first finger's release starts the leaving; the second is still down then and is
      // the one to be cancelled.
      if (e.phase == TouchPhase::Ended && e.id == 1) leave();
      return true;
    };
  };
  actions["a"] = [&](ScriptedScene& self, const SceneEvent& e) {
    if (e.name == SceneEventName::Create) button(self, "a", 100);
  };
  actions["overlay"] = [&](ScriptedScene& self, const SceneEvent& e) {
    if (e.name == SceneEventName::Create) button(self, "overlay", 300);
  };
  using P = TouchPhase;
  for (bool overlay : {false, true}) {
    SCOPED_TRACE(overlay ? "closing overlay" : "go-to");
    heard.clear();
    if (overlay) {
      scenes.showOverlay("overlay");
    } else {
      scenes.gotoScene("a");
    }
    const std::string name = overlay ? "overlay" : "a";
    const float y = overlay ? 300 : 100;
    leave = [&, overlay] {
      overlay ? scenes.hideOverlay(200, "zoomOutInFade") : scenes.gotoScene("b", timed(500));
    };
    input.began(160, y, 1);
    input.began(160, y, 2);
    input.ended(160, y, 1);
    input.moved(160, y, 2);
    input.ended(160, y, 2);
    // Two begans, one for each finger, then finger 1's release and finger 2's cancel. Finger 2's
    // later move and release add nothing.
    EXPECT_EQ(heard[name], (std::vector<P>{P::Began, P::Began, P::Ended, P::Cancelled}));
    // Long enough for either way of leaving, 200 or 500 ms, so the next round starts with no
    // change under way.
    advance(500);
  }
}

TEST_F(SceneManagerTest, OverlayClosedFromItsOwnHandlersIsFreedAfterwards) {
  // Closing asked inside the overlay's did-show, with no effect: applied after the dispatch.
  actions["overlay"] = [this](ScriptedScene& self, const SceneEvent& e) {
    if (e.name == SceneEventName::Show && e.phase == ScenePhase::Did) {
      // The request is held until the handler returns, so self can still be used on the next line.
      // The closing then completes inside showOverlay, as the log shows without the clock moving.
      scenes.hideOverlay();
      EXPECT_EQ(self.name(), "overlay") << "still alive inside its handler";
    }
  };
  scenes.showOverlay("overlay");
  EXPECT_EQ(take(), (Log{"overlay:create", "overlay:show/will", "overlay:show/did",
                         "overlay:hide/will", "overlay:hide/did", "overlay:destroy"}));
  loop.runOnce();
  EXPECT_EQ(overlaysAlive, 0);
}

TEST_F(SceneManagerTest, LayersLieUnderWhatIsAddedToTheStageLater) {
  // Both children are there before any scene is shown, and the overlay layer is the later of the
  // two.
  ASSERT_EQ(stage.numChildren(), 2u);
  EXPECT_EQ(stage.children()[1].get(), &scenes.overlayLayer());
  scenes.showOverlay("overlay");
  EXPECT_EQ(scenes.overlay()->view().parent(), &scenes.overlayLayer());
}

}  // namespace
}  // namespace drn

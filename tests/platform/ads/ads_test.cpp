#include "platform/ads/ads_sdk.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/display/display.h"
#include "platform/input/input.h"
#include "platform/native/native.h"
#include "platform/runtime/event_loop.h"
#include "tests/support/display_fixture.h"
#include "tests/support/fake_ads.h"

namespace drn {
namespace {

using test::findNamed;

// The accepted form is 48 lowercase hexadecimal digits; the refused keys further down each break
// it in one way.
const std::string kValidKey = "0123456789abcdef0123456789abcdef0123456789abcdef";

// Counts the whole tree below `root`, to catch duplicates that a search for a single object would
// hide. An object marked removed may still hang in the tree and is not counted.
int countNamed(DisplayObject& root, const std::string& name) {
  int n = root.name == name && !root.removed();
  for (auto& child : root.children()) n += countNamed(*child, name);
  return n;
}

// The demo network on the real (offscreen) display, loop and input, made in the host's order:
// the scenes' layer, then the ads, then the native alerts.
class DemoAdsTest : public ::testing::Test {
 protected:
  ManualClock clock;
  EventLoop loop{clock};
  Display display{loop, test::headlessPhone()};
  Input input{display.stage()};
  // Members are built in the order they are declared, and this initializer calls makeScenesLayer,
  // which uses display. It must stay after display and before ads and native, because the order in
  // which layers are added decides which lies on top.
  Group& scenes = makeScenesLayer();
  DemoAds ads{loop, display, input};
  Native native{display, input, {"Drenlowe", "drenlowe", "DRENLOWE_"}};
  std::vector<AdEvent> events;

  Group& makeScenesLayer() {
    auto& g = display.stage().add<Group>();
    g.name = "scenes";
    return g;
  }
  void start(const std::string& key) {
    ads.init([this](const AdEvent& e) { events.push_back(e); }, {key, true, false});
  }
  void advance(int64_t ms) {
    // Time moves in steps of 100 ms with a loop turn after each, so timers fire along the way as
    // they would in a running app. Other values are rounded up: 250 gives three steps, 300 ms.
    for (int64_t t = 0; t < ms; t += 100) {
      clock.advance(100);
      loop.runOnce();
      display.stage().collect();
    }
  }
  void tap(float x, float y) {
    input.began(x, y);
    input.ended(x, y);
    // Collecting drops what the tap removed, so that a search right after it does not find a
    // closed panel.
    display.stage().collect();
  }
  size_t layerIndex(const std::string& name) {
    // Later children are drawn above earlier ones, so a larger index means a higher layer. A
    // missing name is reported as a failure, and the 0 returned only lets the test go on.
    auto& kids = display.stage().children();
    for (size_t i = 0; i < kids.size(); ++i)
      if (kids[i]->name == name) return i;
    ADD_FAILURE() << name;
    return 0;
  }
};

TEST_F(DemoAdsTest, StartReportsInitAndLoadsAnInterstitialAfterThreeSeconds) {
  start(kValidKey);
  EXPECT_TRUE(events.empty());  // delivered at the loop's next turn, not inside init
  loop.runOnce();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].phase, "init");
  EXPECT_EQ(events[0].type, "sdk");
  EXPECT_FALSE(events[0].isError);

  // 2.9 seconds is still too early; the next 200 ms bring the clock to 3.1 and past the
  // three-second mark.
  advance(2900);
  EXPECT_FALSE(ads.isInterstitialLoaded());
  ads.showInterstitial();  // nothing loaded: nothing shown
  EXPECT_EQ(findNamed(display.stage(), "demoInterstitial"), nullptr);
  advance(200);
  EXPECT_TRUE(ads.isInterstitialLoaded());
}

TEST_F(DemoAdsTest, InterstitialCoversTheScreenUntilTappedThenReloads) {
  int sceneTouches = 0;
  // Larger than the screen and placed under the ads, this rectangle would count any touch that got
  // through the interstitial.
  auto& under = scenes.add<Rectangle>(2000, 2000);
  under.setPosition(160, 240);
  under.onTouch = [&](const TouchEvent&) { return ++sceneTouches, true; };
  start(kValidKey);
  advance(3100);
  ASSERT_TRUE(ads.isInterstitialLoaded());

  ads.showInterstitial();
  // Showing uses up the loaded ad at once, so the second showInterstitial below has nothing to
  // show.
  EXPECT_FALSE(ads.isInterstitialLoaded());
  DisplayObject* panel = findNamed(display.stage(), "demoInterstitial");
  ASSERT_TRUE(panel);
  const ScreenMetrics& m = display.metrics();
  Rect2 b = panel->contentBounds();
  // The visible area need not start at 0, so the panel is compared with the screen's origin and
  // full size.
  EXPECT_FLOAT_EQ(b.x, m.originX);
  EXPECT_FLOAT_EQ(b.y, m.originY);
  EXPECT_FLOAT_EQ(b.w, m.fullw);
  EXPECT_FLOAT_EQ(b.h, m.fullh);
  auto* label = dynamic_cast<Text*>(findNamed(display.stage(), "demoInterstitialLabel"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "Demo interstitial - tap to close");
  ads.showInterstitial();  // one at a time
  EXPECT_EQ(countNamed(display.stage(), "demoInterstitial"), 1);

  // Close to the top edge, so the panel must take touches over its whole area and not just around
  // the label.
  tap(160, m.originY + 10);
  EXPECT_EQ(sceneTouches, 0);
  EXPECT_EQ(findNamed(display.stage(), "demoInterstitial"), nullptr);

  // The clock has not moved since the ad was shown, so the new wait runs from here: nothing at 2.9
  // seconds, loaded at 3.1.
  advance(2900);
  EXPECT_FALSE(ads.isInterstitialLoaded());
  advance(200);
  EXPECT_TRUE(ads.isInterstitialLoaded());
}

TEST_F(DemoAdsTest, RefusedKeyReportsFailedAndServesNothing) {
  // In turn: empty, 47 digits, 49 digits, capitals, a letter beyond f, and a trailing space.
  // Length alone is not enough, as the last three have 48 characters.
  for (const std::string& key :
       {std::string(), kValidKey.substr(1), kValidKey + "0", std::string(48, 'A'),
        std::string(47, 'a') + "g", std::string(47, 'a') + " "}) {
    SCOPED_TRACE(key);
    // Cleared for each key, so that the size of 1 below means one report per start.
    events.clear();
    start(key);
    loop.runOnce();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "failed");
    EXPECT_EQ(events[0].type, "sdk");
    EXPECT_TRUE(events[0].isError);
    EXPECT_EQ(events[0].response, "invalid application key");
  }
  // A banner request and ten seconds, well over the loading time, still bring nothing after a
  // refused start.
  ads.showBanner("bottom");
  advance(10000);
  EXPECT_FALSE(ads.isInterstitialLoaded());
  EXPECT_EQ(findNamed(display.stage(), "demoBanner"), nullptr);
}

TEST_F(DemoAdsTest, OneBannerAtTheBottomOfTheVisibleArea) {
  ads.showBanner("bottom");  // before the start: kept until it
  EXPECT_EQ(findNamed(display.stage(), "demoBanner"), nullptr);
  start(kValidKey);
  // Together with the request kept from before the start this makes two, yet only one banner may
  // appear.
  ads.showBanner("bottom");
  advance(200);
  EXPECT_EQ(countNamed(display.stage(), "demoBanner"), 1);
  DisplayObject* banner = findNamed(display.stage(), "demoBanner");
  ASSERT_TRUE(banner);
  const ScreenMetrics& m = display.metrics();
  Rect2 b = banner->contentBounds();
  EXPECT_FLOAT_EQ(b.w, 320);
  EXPECT_FLOAT_EQ(b.h, 50);
  EXPECT_NEAR(b.x + b.w / 2, m.originX + m.fullw / 2, 0.01);
  // The bottom edge is measured against the visible area, origin included; the small tolerance
  // allows for float rounding.
  EXPECT_NEAR(b.bottom(), m.originY + m.fullh, 0.01);
  auto* label = dynamic_cast<Text*>(findNamed(display.stage(), "demoBannerLabel"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "Demo ad");
}

TEST_F(DemoAdsTest, AdsLayerSitsAboveScenesAndBelowAlerts) {
  start(kValidKey);
  advance(3100);
  ads.showInterstitial();
  bool pressed = false;
  native.showAlert("Title", "Message", {"OK"}, [&](int) { pressed = true; });
  EXPECT_LT(layerIndex("scenes"), layerIndex("adsLayer"));
  EXPECT_LT(layerIndex("adsLayer"), layerIndex("alertLayer"));

  // The alert takes the touch although the interstitial lies under the same point.
  DisplayObject* ok = findNamed(display.stage(), "alertButton1");
  ASSERT_TRUE(ok);
  Rect2 b = ok->contentBounds();
  tap(b.x + b.w / 2, b.y + b.h / 2);
  EXPECT_TRUE(pressed);
  // A tap that reached the interstitial would have closed it, so its presence shows that the alert
  // kept the touch to itself.
  EXPECT_TRUE(findNamed(display.stage(), "demoInterstitial"));
}

TEST(FakeAdsTest, RecordsCallsAndForwardsEmittedEvents) {
  FakeAds fake;
  std::vector<std::string> phases;
  // This event is lost, not kept for later: phases holds only "failed" at the end.
  fake.emit({"init", "sdk", false, {}});  // no listener yet: nothing happens
  fake.init([&](const AdEvent& e) { phases.push_back(e.phase); }, {"key", true, false});
  fake.showBanner("bottom");
  EXPECT_FALSE(fake.isInterstitialLoaded());
  fake.loaded = true;
  EXPECT_TRUE(fake.isInterstitialLoaded());
  fake.showInterstitial();
  fake.emit({"failed", "sdk", true, "x"});
  // Each isInterstitialLoaded call is recorded, whatever it answers, hence "loaded?" twice;
  // emitted events leave no entry.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"init", "banner:bottom", "loaded?", "loaded?",
                                                  "interstitial"}));
  ASSERT_EQ(fake.inits.size(), 1u);
  EXPECT_TRUE(fake.inits[0].hasUserConsent);
  EXPECT_EQ(fake.loadedChecks, 2);
  EXPECT_EQ(fake.interstitialsShown, 1);
  EXPECT_EQ(phases, std::vector<std::string>{"failed"});
}

}  // namespace
}  // namespace drn

// From launch to the dashboard: the consent screen, the start-up scene, the splash, the request.
#include <gtest/gtest.h>

#include <map>

#include "consent/consent_store.h"
#include "platform/display/display.h"
#include "platform/input/input.h"
#include "platform/native/native.h"
#include "platform/prefs/prefs.h"
#include "platform/runtime/clock.h"
#include "platform/scene/scene_manager.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using test::TestApp;

TEST(Launch, FirstLaunchAsksForConsentAndAgreeingStoresTrue) {
  TestApp t({.storedConsent = std::nullopt});
  t.start();
  t.advance(20);
  ASSERT_EQ(t.p().scenes.currentName(), "gdpr");
  DisplayObject* agree = t.find("agree");
  ASSERT_NE(agree, nullptr);
  auto b = agree->contentBounds();
  // A press alone does nothing; the release does.
  t.touchBegin(b.x + b.w / 2, b.y + b.h / 2);
  EXPECT_FALSE(readConsent(t.p().prefs));
  t.touchEnd(b.x + b.w / 2, b.y + b.h / 2);
  t.advance(20);
  EXPECT_EQ(readConsent(t.p().prefs), "true");
  EXPECT_TRUE(t.state().hasUserConsent);
  ASSERT_EQ(t.ads().inits.size(), 1u);
  EXPECT_TRUE(t.ads().inits[0].hasUserConsent);
  EXPECT_FALSE(t.ads().inits[0].testMode);
  EXPECT_EQ(t.p().scenes.currentName(), "backG");
  // The consent screen's will-hide asked for the banner; the splash will ask again.
  EXPECT_EQ(t.ads().banners.size(), 1u);
  t.advance(2600);
  EXPECT_EQ(t.p().scenes.currentName(), "mainStore");
  EXPECT_EQ(t.ads().banners.size(), 2u);
}

TEST(Launch, StoredChoiceSkipsTheConsentScreen) {
  for (const char* stored : {"true", "false", "maybe"}) {
    TestApp t({.storedConsent = std::string(stored)});
    t.start();
    t.advance(20);
    EXPECT_NE(t.p().scenes.currentName(), "gdpr") << stored;
    EXPECT_EQ(t.state().hasUserConsent, std::string(stored) == "true") << stored;
    ASSERT_EQ(t.ads().inits.size(), 1u);
    EXPECT_EQ(t.ads().inits[0].hasUserConsent, std::string(stored) == "true");
    EXPECT_EQ(t.p().native.statusBar(), "translucent");
    EXPECT_EQ(t.p().native.androidSystemUiVisibility(), "lowProfile");
    EXPECT_FALSE(t.p().native.idleTimer());
    // Only the splash asks for the banner on a launch that skips the consent screen.
    t.advance(3100);
    EXPECT_EQ(t.ads().banners, std::vector<std::string>{"bottom"});
  }
}

TEST(Launch, DecliningStoresFalseAndTheNextLaunchGoesStraightOn) {
  std::string dir;
  {
    TestApp t({.storedConsent = std::nullopt, .startShop = false});
    dir = t.dataDir();
    t.start();
    t.advance(20);
    auto b = t.find("decline")->contentBounds();
    t.tap(b.x + b.w / 2, b.y + b.h / 2);
    t.advance(20);
    EXPECT_EQ(readConsent(t.p().prefs), "false");
    EXPECT_FALSE(t.state().hasUserConsent);
  }
  TestApp again({.storedConsent = std::nullopt, .dataDir = dir, .startShop = false});
  again.start();
  again.advance(20);
  EXPECT_EQ(again.p().scenes.currentName(), "backG");
  EXPECT_EQ(again.ads().banners.size(), 0u);
}

// One finger on each answer: the first release answers, the second finds the screen gone. The
// second finger comes in both orders, lifted 20 ms after the first.
TEST(Launch, TwoFingersOnTheAnswersGiveOneAnswerAndOnePath) {
  for (bool agreeFirst : {true, false}) {
    SCOPED_TRACE(agreeFirst ? "agree first" : "decline first");
    TestApp t({.storedConsent = std::nullopt, .startShop = false});
    std::map<std::string, int> shown;
    t.p().scenes.onEvent = [&](const std::string& scene, const SceneEvent& e) {
      if (e.name == SceneEventName::Show && e.phase == ScenePhase::Will) ++shown[scene];
    };
    t.start();
    t.advance(20);
    auto centre = [&](const char* name) {
      const Rect2 b = t.find(name)->contentBounds();
      return Point{b.x + b.w / 2, b.y + b.h / 2};
    };
    const Point first = centre(agreeFirst ? "agree" : "decline");
    const Point second = centre(agreeFirst ? "decline" : "agree");
    Input& input = t.p().input;
    input.began(first.x, first.y, 101);
    input.began(second.x, second.y, 102);
    input.ended(first.x, first.y, 101);
    t.advance(20);
    input.ended(second.x, second.y, 102);
    t.advance(3100);

    EXPECT_EQ(readConsent(t.p().prefs), agreeFirst ? "true" : "false");
    ASSERT_EQ(t.ads().inits.size(), 1u);
    EXPECT_EQ(t.ads().inits[0].hasUserConsent, agreeFirst);
    EXPECT_EQ(shown, (std::map<std::string, int>{
                         {"gdpr", 1}, {"mainOriginal", 1}, {"backG", 1}, {"mainStore", 1}}));
    EXPECT_EQ(t.p().scenes.currentName(), "mainStore");
  }
}

TEST(Launch, SplashHandsOverTwoSecondsAfterItsWillShow) {
  TestApp t({.startShop = false});
  std::vector<std::pair<int64_t, std::string>> events;
  t.p().scenes.onEvent = [&](const std::string& scene, const SceneEvent& e) {
    events.emplace_back(t.p().clock.nowMs(), scene + ":" + sceneEventText(e.name) + "/" + scenePhaseText(e.phase));
  };
  t.start();
  t.advance(3200);
  auto at = [&](const std::string& what) -> int64_t {
    for (auto& [ms, e] : events)
      if (e == what) return ms;
    return -1;
  };
  int64_t splashShown = at("backG:show/will");
  int64_t splashLeaves = at("backG:hide/will");
  ASSERT_GE(splashShown, 0);
  ASSERT_GE(splashLeaves, 0);
  EXPECT_NEAR(splashLeaves - splashShown, 2000, 20);
  EXPECT_EQ(t.p().display.stage().background(), colors::white);
}

TEST(Launch, ConsentScreenShot) {
  TestApp t(
      {.pixelWidth = 1080, .pixelHeight = 2340, .storedConsent = std::nullopt, .startShop = false});
  t.start();
  t.advance(50);
  EXPECT_TRUE(t.saveShot("consent-1080x2340.png"));
  // The red top bar spans the top seventh of the content area.
  auto bar = t.pixelAt(20, 30);
  EXPECT_GT(bar.r, 230);
  EXPECT_LT(bar.g, 80);
  // White background under the paragraphs' margin.
  auto margin = t.pixelAt(3, 300);
  EXPECT_GT(margin.g, 240);
  // The agree button is red with a white label; the decline button is white.
  auto agree = t.find("agree")->contentBounds();
  auto a = t.pixelAt(agree.x + 8, agree.y + agree.h / 2);
  EXPECT_GT(a.r, 230);
  EXPECT_LT(a.g, 80);
  auto title = t.find("title")->contentBounds();
  EXPECT_GT(title.y, 480 / 7.0f);
  auto p1 = t.find("paragraph1");
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(dynamic_cast<Text*>(p1)->text().rfind("Drenlowe personalizes", 0), 0u);
}

TEST(Launch, ConsentLogoArtIsCentredInItsPicture) {
  TestApp t({.storedConsent = std::nullopt, .startShop = false});
  t.start();
  t.advance(50);
  const Rect2 logo = t.find("appodealLogo")->contentBounds();
  const ScreenMetrics& m = t.p().display.metrics();
  auto frame = t.p().display.readPixels();
  // The art is white on the red bar: a column holds ink where any pixel has much green.
  const int x0 = static_cast<int>((logo.x - m.originX) * m.scale);
  const int x1 = static_cast<int>((logo.right() - m.originX) * m.scale);
  const int y0 = static_cast<int>((logo.y - m.originY) * m.scale);
  const int y1 = static_cast<int>((logo.bottom() - m.originY) * m.scale);
  int first = -1, last = -1;
  for (int x = std::max(0, x0); x < std::min(x1, frame->width); ++x)
    for (int y = std::max(0, y0); y < y1; ++y)
      if (((frame->rgba[size_t(y) * frame->width + x] >> 8) & 0xff) > 150) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  ASSERT_GE(first, 0) << "no ink in the logo";
  const float inkLeft = first / m.scale + m.originX, inkRight = (last + 1) / m.scale + m.originX;
  EXPECT_NEAR((inkLeft + inkRight) / 2, logo.x + logo.w / 2, 1.0f);
  // And the art keeps a wordmark's width.
  EXPECT_GT(inkRight - inkLeft, 100);
}

}  // namespace
}  // namespace drn

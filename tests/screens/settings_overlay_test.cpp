// The settings overlay opened from the dashboard: the consent switch, the links, its closings.
#include <gtest/gtest.h>

#include "consent/consent_store.h"
#include "platform/prefs/prefs.h"
#include "platform/widget/widgets.h"
#include "tests/screens/screens_fixture.h"

namespace drn {
namespace {

using test::TestApp;
using test::TestAppOptions;

void openSettings(TestApp& t) {
  ASSERT_TRUE(test::tapNamed(t, "settingsButton"));
  test::settle(t);
  ASSERT_EQ(test::overlayName(t), "options");
}

Switch& consentSwitch(TestApp& t) {
  return *dynamic_cast<Switch*>(t.find("onOffSwitchGDPR"));
}

TEST(SettingsOverlay, SwitchShowsTheStoredChoiceAndAPressWritesItAtOnce) {
  for (const char* stored : {"true", "false"}) {
    SCOPED_TRACE(stored);
    const bool on = std::string(stored) == "true";
    auto first = std::make_unique<TestApp>(TestAppOptions{.storedConsent = std::string(stored)});
    TestApp& t = *first;
    t.toDashboard();
    openSettings(t);
    EXPECT_EQ(t.state().gdprResult, stored);
    EXPECT_EQ(consentSwitch(t).isOn(), on);
    EXPECT_EQ(consentSwitch(t).id(), "onOffSwitchGDPR");

    const Point p = test::centreOf(consentSwitch(t));
    t.touchBegin(p.x, p.y);
    // Written as the press begins.
    EXPECT_EQ(readConsent(t.p().prefs), on ? "false" : "true");
    t.touchEnd(p.x, p.y);
    EXPECT_EQ(consentSwitch(t).isOn(), !on);

    test::closeOverlay(t);
    openSettings(t);
    EXPECT_EQ(consentSwitch(t).isOn(), !on);
    // The SDK keeps the consent of the launch; the next launch passes the new choice.
    ASSERT_EQ(t.ads().inits.size(), 1u);
    EXPECT_EQ(t.ads().inits[0].hasUserConsent, on);
    // One app at a time on a data directory: the next launch comes after this one has ended.
    const std::string dir = t.dataDir();
    first.reset();
    TestApp next({.storedConsent = std::nullopt, .dataDir = dir, .startShop = false});
    next.start();
    next.advance(20);
    ASSERT_EQ(next.ads().inits.size(), 1u);
    EXPECT_EQ(next.ads().inits[0].hasUserConsent, !on);
  }
}

TEST(SettingsOverlay, TwoPressesInOneOpeningLeaveTheStoreAsItWas) {
  TestApp t;
  t.toDashboard();
  openSettings(t);
  const Point p = test::centreOf(consentSwitch(t));
  t.tap(p.x, p.y);
  t.tap(p.x, p.y);
  EXPECT_EQ(readConsent(t.p().prefs), "true");
  EXPECT_TRUE(consentSwitch(t).isOn());
}

TEST(SettingsOverlay, LinksOpenTheirAddressesAndTheOverlayStays) {
  TestApp t;
  std::vector<std::string> launched;
  t.p().native.urlLauncher = [&](const std::string& url) {
    launched.push_back(url);
    return false;  // no browser: nothing is reported
  };
  t.toDashboard();
  openSettings(t);
  ASSERT_TRUE(test::tapNamed(t, "privacyButton"));
  ASSERT_TRUE(test::tapNamed(t, "fanPolicyButton"));
  t.advance(300);
  EXPECT_EQ(launched, (std::vector<std::string>{t.state().settings.privacyUrl,
                                                t.state().settings.fanPolicyUrl}));
  EXPECT_EQ(test::overlayName(t), "options");
}

TEST(SettingsOverlay, EveryClosingShowsALoadedInterstitialAndLeavesTheItemCount) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  t.ads().loaded = true;
  test::tapTile(t, 1);
  test::settle(t);
  test::closeOverlay(t);  // the first item closing: one interstitial
  ASSERT_EQ(t.ads().interstitialsShown, 1);
  for (int k = 1; k <= 3; ++k) {
    openSettings(t);
    ASSERT_TRUE(t.state().capture);
    test::closeOverlay(t);
    EXPECT_FALSE(t.state().capture);
    EXPECT_EQ(t.ads().interstitialsShown, 1 + k);
    EXPECT_EQ(t.state().adTrigger, 1);
  }
  t.ads().loaded = false;
  openSettings(t);
  test::closeOverlay(t);
  EXPECT_EQ(t.ads().interstitialsShown, 4);
}

TEST(SettingsOverlay, PanelShot) {
  TestApp t({.pixelWidth = 1080, .pixelHeight = 2340});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  openSettings(t);
  EXPECT_TRUE(t.saveShot("settings-overlay.png"));
  const Common& c = t.state().common;
  const float side = 0.9f * c.fullw;
  EXPECT_FLOAT_EQ(t.find("panel")->width(), side);
  // Brand blue panel beside the switch, the dark title band at the top, the translucent white
  // bottom band lighter than the panel.
  auto panel = t.pixelAt(c.centerX + 60, c.centerY - 50);
  EXPECT_NEAR(panel.r, 37, 6);
  EXPECT_NEAR(panel.g, 140, 6);
  EXPECT_NEAR(panel.b, 187, 6);
  auto title = t.pixelAt(c.left + 30, c.centerY - 0.45f * side);
  EXPECT_LT(title.r + title.g + title.b, 80);
  auto bottom = t.pixelAt(c.left + 60, c.centerY + 0.45f * side);
  EXPECT_GT(bottom.r + bottom.g + bottom.b, panel.r + panel.g + panel.b + 60);
  EXPECT_FLOAT_EQ(t.find("onOffSwitchGDPR")->x(), c.left + 70);
  EXPECT_FLOAT_EQ(t.find("privacyButton")->left(), c.left + 24);
  EXPECT_EQ(test::textNamed(t, "languageLine")->text(), "Shop Languaje:\ncomming soon...");
  EXPECT_FLOAT_EQ(t.find("buttonBack")->x(), c.right - 40);
}

}  // namespace
}  // namespace drn

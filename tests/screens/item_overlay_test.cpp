// The item detail overlay opened from the dashboard: its picture, type, close button and the
// interstitial pacing of its closings.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "shop/image_cache.h"
#include "tests/screens/screens_fixture.h"

namespace drn {
namespace {

using test::TestApp;
namespace fs = std::filesystem;

std::string shownPicture(TestApp& t) {
  auto* picture = dynamic_cast<Image*>(t.find("featuredImage"));
  return picture ? fs::path(picture->path()).filename().string() : std::string();
}

void expectVisibleWidthSquareCentred(TestApp& t) {
  DisplayObject* picture = t.find("featuredImage");
  ASSERT_NE(picture, nullptr);
  const Rect2 b = picture->contentBounds();
  const Common& c = t.state().common;
  EXPECT_FLOAT_EQ(b.w, c.fullw);
  EXPECT_FLOAT_EQ(b.h, c.fullw);
  EXPECT_FLOAT_EQ(b.x + b.w / 2, c.centerX);
  EXPECT_FLOAT_EQ(b.y + b.h / 2, c.centerY);
}

// Item 3 has no featured picture in the sample listing; item 7 has one.
TEST(ItemOverlay, ShowsTheTileTouchedLastWithNothingOfTheOpeningBefore) {
  TestApp t({.pixelWidth = 1080, .pixelHeight = 2340});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  ASSERT_FALSE(t.state().tableFeaturedBackground.has(3));
  ASSERT_TRUE(t.state().tableFeaturedBackground.has(7));

  test::tapTile(t, 3);
  test::settle(t);
  ASSERT_EQ(test::overlayName(t), "itemOverlay");
  EXPECT_EQ(shownPicture(t), ImageCache::tileFile(3));
  EXPECT_EQ(test::textNamed(t, "typeItem")->text(), "Pickaxe");
  expectVisibleWidthSquareCentred(t);
  test::closeOverlay(t);
  EXPECT_EQ(t.find("featuredImage"), nullptr);

  test::tapTile(t, 7);
  test::settle(t);
  EXPECT_EQ(shownPicture(t), ImageCache::featuredFile(7));
  EXPECT_EQ(test::textNamed(t, "typeItem")->text(), "Outfit");
  EXPECT_EQ(test::countNamed(t.p().display.stage(), "featuredImage"), 1);
  EXPECT_EQ(test::countNamed(t.p().display.stage(), "buttonBack"), 1);
  EXPECT_TRUE(t.saveShot("item-overlay-7.png"));
  // The band is white at 25 % over the picture, the type text black on it.
  const Rect2 band = t.find("fadeBox")->contentBounds();
  EXPECT_FLOAT_EQ(band.y + band.h / 2, t.state().common.centerY + 0.35f * 320 + 30);
  auto inBand = t.pixelAt(band.x + 30, band.y + 4);
  auto above = t.pixelAt(band.x + 30, band.y - 4);
  EXPECT_GT(inBand.r + inBand.g + inBand.b, above.r + above.g + above.b);
}

TEST(ItemOverlay, WiderScreenSquareAndCloseButtonFollowTheVisibleArea) {
  TestApp t({.pixelWidth = 1536, .pixelHeight = 2048});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  test::tapTile(t, 1);
  test::settle(t);
  expectVisibleWidthSquareCentred(t);
  EXPECT_FLOAT_EQ(t.find("featuredImage")->width(), 360);
  DisplayObject* close = t.find("buttonBack");
  EXPECT_FLOAT_EQ(close->x(), 340 - 30);
  EXPECT_FLOAT_EQ(close->y(), t.find("fadeBox")->y());
  EXPECT_FLOAT_EQ(t.find("fadeBox")->width(), 360 - 6.6f);
}

TEST(ItemOverlay, WithoutPictureFilesOrTypeTheBandStillShows) {
  shop::SampleShop shop;
  // One item with no type at all.
  shop.setListingOverride(
      R"({"data":[{"item":{"name":"Bare","images":{"background":"{{origin}}/images/1/background.png"}},)"
      R"("store":{"cost":100}}]})");
  TestApp t({.sharedShop = &shop});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  test::tapTile(t, 1);
  test::settle(t);
  ASSERT_EQ(test::overlayName(t), "itemOverlay");
  EXPECT_EQ(shownPicture(t), ImageCache::tileFile(1));
  EXPECT_EQ(test::textNamed(t, "typeItem")->text(), "");
  test::closeOverlay(t);

  // The system cleared the temporary directory since the tile was built.
  fs::remove(fs::path(t.tempDir()) / ImageCache::tileFile(1));
  test::tapTile(t, 1);
  test::settle(t);
  ASSERT_EQ(test::overlayName(t), "itemOverlay");
  EXPECT_EQ(t.find("featuredImage"), nullptr);
  EXPECT_NE(t.find("fadeBox"), nullptr);
  EXPECT_NE(t.find("buttonBack"), nullptr);
  test::closeOverlay(t);
  EXPECT_EQ(test::overlayName(t), "");
}

TEST(ItemOverlay, ClosingRemovesTheBackdropAtOnceWhileTheOverlayFades) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  test::tapTile(t, 1);
  test::settle(t);
  ASSERT_TRUE(t.state().capture);
  ASSERT_TRUE(test::tapNamed(t, "buttonBack"));
  EXPECT_FALSE(t.state().capture);
  EXPECT_EQ(test::countNamed(t.p().display.stage(), "capture"), 0);
  EXPECT_EQ(test::overlayName(t), "itemOverlay");
  EXPECT_TRUE(t.p().scenes.transitioning());
  t.advance(100);
  EXPECT_EQ(test::overlayName(t), "itemOverlay");
  t.advance(150);
  EXPECT_EQ(test::overlayName(t), "");
}

// Taps on a tile or on the settings button while the overlay fades out open nothing and leave
// nothing behind; once it is gone, tiles open again and every opening is counted.
TEST(ItemOverlay, TapsWhileTheOverlayFadesOutOpenNothing) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  test::tapTile(t, 1);
  test::settle(t);
  ASSERT_EQ(t.state().adTrigger, 1);
  t.ads().loaded = false;
  ASSERT_TRUE(test::tapNamed(t, "buttonBack"));
  t.advance(50);
  test::tapTile(t, 2);
  ASSERT_TRUE(test::tapNamed(t, "settingsButton"));
  EXPECT_EQ(t.state().adTrigger, 1);
  EXPECT_FALSE(t.state().capture);
  EXPECT_EQ(test::countNamed(t.p().display.stage(), "capture"), 0);
  test::settle(t);
  EXPECT_EQ(test::overlayName(t), "");
  EXPECT_FALSE(t.state().capture);

  test::tapTile(t, 2);
  test::settle(t);
  EXPECT_EQ(test::overlayName(t), "itemOverlay");
  EXPECT_EQ(t.state().adTrigger, 2);
  EXPECT_EQ(test::countNamed(t.p().display.stage(), "capture"), 1);
}

// Opens and closes the item overlay once; `loaded` is what the ad network reports at the closing.
void openAndClose(TestApp& t, bool loaded) {
  test::tapTile(t, 1);
  t.advance(250);
  ASSERT_EQ(test::overlayName(t), "itemOverlay");
  t.ads().loaded = loaded;
  ASSERT_TRUE(test::tapNamed(t, "buttonBack"));
  t.advance(250);
}

// Twelve openings and closings; which closings showed an interstitial. `loadedAt(k)` tells
// whether one is loaded when the k-th closing comes.
std::vector<int> interstitialClosings(TestApp& t, const std::function<bool(int)>& loadedAt) {
  std::vector<int> shownAt;
  for (int k = 1; k <= 12; ++k) {
    const int before = t.ads().interstitialsShown;
    openAndClose(t, loadedAt(k));
    EXPECT_EQ(t.state().adTrigger, k);
    if (t.ads().interstitialsShown > before) shownAt.push_back(k);
  }
  return shownAt;
}

TEST(ItemOverlay, InterstitialsAtTheFirstAndEverySixthClosing) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  EXPECT_EQ(interstitialClosings(t, [](int) { return true; }), (std::vector<int>{1, 6, 12}));
  // The interstitial is asked for before the overlay starts closing.
  EXPECT_EQ(t.ads().calls.back(), "interstitial");
}

TEST(ItemOverlay, NothingLoadedAtTheSixthMeansWaitingForTheTwelfth) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  EXPECT_EQ(interstitialClosings(t, [](int k) { return k != 6; }), (std::vector<int>{1, 12}));
}

}  // namespace
}  // namespace drn

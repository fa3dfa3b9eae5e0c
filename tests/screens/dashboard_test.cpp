// The dashboard through the whole app: header, list, tiles, touches and the blurred backdrop.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "platform/widget/theme.h"
#include "screens/backdrop.h"
#include "tests/screens/screens_fixture.h"

namespace drn {
namespace {

using test::firstLaunch;
using test::TestApp;

Group& dashboardView(TestApp& t) {
  return t.p().scenes.find("mainStore")->view();
}

TEST(Dashboard, HeaderAndListArePlacedFromTheCountdown) {
  TestApp t({.startShop = false});
  t.toDashboard();
  const Common& c = t.state().common;
  EXPECT_FLOAT_EQ(c.fullw, 320);
  EXPECT_NEAR(c.fullh, 693.33f, 0.01f);

  DisplayObject* label = t.find("countdownLabel");
  DisplayObject* timer = t.find("timerTextNums");
  ASSERT_TRUE(label && timer);
  EXPECT_FLOAT_EQ(label->left(), 5);
  EXPECT_FLOAT_EQ(timer->left(), label->rightEdge() + 22);
  EXPECT_FLOAT_EQ(timer->top(), label->top());
  EXPECT_EQ(dynamic_cast<Text*>(timer)->font(), t.p().display.brandFont());

  // The header band starts at the visible area's top (no status bar on the desktop).
  EXPECT_NEAR(t.find("headerBand")->top(), t.p().display.metrics().originY, 0.01f);
  DisplayObject* icon = t.find("appIcon");
  EXPECT_FLOAT_EQ(icon->x(), 30);
  EXPECT_FLOAT_EQ(icon->top(), t.find("headerBand")->top() + 2);
  DisplayObject* title = t.find("title");
  EXPECT_FLOAT_EQ(title->left(), icon->rightEdge() + 10);
  EXPECT_FLOAT_EQ(title->width(), 0.6f * c.fullw);
  DisplayObject* settings = t.find("settingsButton");
  EXPECT_FLOAT_EQ(settings->x(), title->left() + 218);
  EXPECT_FLOAT_EQ(settings->y() - 15, title->top() + 4);

  ScrollView& list = test::listOf(t);
  EXPECT_FLOAT_EQ(list.top(), timer->bottomEdge());
  EXPECT_FLOAT_EQ(list.height(), c.fullh - 160);
  EXPECT_FLOAT_EQ(list.width(), 320);
  auto* separator = dynamic_cast<Line*>(t.find("separator"));
  ASSERT_NE(separator, nullptr);
  EXPECT_FLOAT_EQ(separator->from().y, list.bottomEdge());
  // The list lies above the header objects in the dashboard's view.
  EXPECT_EQ(dashboardView(t).children().back().get(), &list);
  EXPECT_EQ(t.p().theme.style(), WidgetStyle::AndroidDark);
  // A failed listing leaves an empty list.
  EXPECT_EQ(list.contentHeight(), 0);
}

TEST(Dashboard, ByDownloadTapsLogUntilThePictureArrivesThenOpen) {
  shop::SampleShop shop;
  // Every picture's last byte waits until the taps before its arrival are done, however long the
  // way to the dashboard takes on this machine.
  shop.setHeldTailBytes(1);
  TestApp t({.pixelWidth = 1080, .pixelHeight = 2340, .sharedShop = &shop});
  t.toDashboard();
  ASSERT_TRUE(t.log().contains("Es diferente, vaciar y descargar"));
  ASSERT_NE(t.find("ghostBox2"), nullptr);
  ASSERT_EQ(t.find("shopItem2"), nullptr);
  test::tapTile(t, 2);
  EXPECT_EQ(t.state().i, 2);
  EXPECT_EQ(t.log().count("ghostBox 2 tocuhed"), 1);
  EXPECT_EQ(test::overlayName(t), "");
  EXPECT_EQ(t.state().adTrigger, 0);
  EXPECT_EQ(test::textNamed(t, "statusText2")->text(), "Loading...");

  shop.setHeldTailBytes(0);
  shop.releaseHeldTails();
  ASSERT_TRUE(t.waitForTiles());
  // The picture flew into its tile; the labels stand at their final places.
  DisplayObject* picture = t.find("shopItem2");
  ASSERT_NE(picture, nullptr);
  DisplayObject* box = t.find("ghostBox2");
  EXPECT_FLOAT_EQ(picture->x(), box->x());
  EXPECT_FLOAT_EQ(picture->y(), box->y());
  EXPECT_FLOAT_EQ(picture->width(), 320);
  EXPECT_FLOAT_EQ(t.find("name2")->y(), box->y() + 0.35f * 320 + 4.5f);
  EXPECT_EQ(test::textNamed(t, "name2")->text(), "Lunar Shuffle");
  EXPECT_EQ(test::textNamed(t, "price7")->text(), "1,500");

  test::tapTile(t, 2);
  EXPECT_EQ(t.log().count("ghostBox 2 tocuhed"), 2);
  test::settle(t);
  EXPECT_EQ(test::overlayName(t), "itemOverlay");
  EXPECT_EQ(t.state().adTrigger, 1);
  test::closeOverlay(t);
  test::listOf(t).scrollTo(0);
  t.advance(20);
  EXPECT_TRUE(t.saveShot("dashboard-by-download.png"));
  // Tile 1's square, its navy price band and the white gap below it.
  DisplayObject* tile1 = t.find("ghostBox1");
  const float top = tile1->contentBounds().y;
  auto band = t.pixelAt(20, t.find("priceBand1")->contentBounds().y + 12);
  EXPECT_LT(band.r + band.g + band.b, 80);
  auto gap = t.pixelAt(20, top + 322.5f);
  EXPECT_GT(gap.r + gap.g + gap.b, 740);
  auto header = t.pixelAt(3, t.find("headerBand")->contentBounds().y + 3);
  EXPECT_NEAR(header.r, 37, 6);
  EXPECT_NEAR(header.g, 140, 6);
  EXPECT_NEAR(header.b, 187, 6);
}

TEST(Dashboard, FromCacheTheWholeSquareOpensAndNothingIsLogged) {
  shop::SampleShop shop;
  const std::string dir = firstLaunch(shop);
  TestApp t({.pixelWidth = 1080, .pixelHeight = 2340, .dataDir = dir, .sharedShop = &shop});
  t.toDashboard();
  ASSERT_TRUE(t.log().contains("Es igual, no descargar nada"));
  ASSERT_TRUE(t.waitFor([&] { return t.p().display.pendingWork() == 0; }));
  const int n = shop.itemCount();
  EXPECT_EQ(t.state().shopItem.size(), static_cast<size_t>(n));
  EXPECT_EQ(t.state().vBucksLogo.size(), static_cast<size_t>(n));

  for (const char* part : {"shopItem1", "nameBand1", "priceBand1", "price1"}) {
    test::listOf(t).scrollTo(0);
    t.host().pump();
    const Point p = test::centreOf(*t.find(part));
    t.tap(p.x, p.y);
    test::settle(t);
    EXPECT_EQ(test::overlayName(t), "itemOverlay") << part;
    test::closeOverlay(t);
  }
  EXPECT_EQ(t.state().adTrigger, 4);
  EXPECT_FALSE(t.log().contains("tocuhed"));
  EXPECT_TRUE(t.saveShot("dashboard-from-cache.png"));
  // The name band is white at 25 % over the picture: lighter than the picture just above it.
  const Rect2 nameBand = t.find("nameBand1")->contentBounds();
  auto inBand = t.pixelAt(8, nameBand.y + 4);
  auto above = t.pixelAt(8, nameBand.y - 4);
  EXPECT_GT(inBand.r + inBand.g + inBand.b, above.r + above.g + above.b);
}

// A touch that begins on tile 1, moves (dx, dy) from its start, then comes back and ends there,
// or is cancelled.
TEST(Dashboard, TapRelayOpensOnlyOnARealTap) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  const struct {
    const char* what;
    float dx, dy;
    bool cancel, opens;
  } cases[] = {
      {"still", 0, 0, false, true},
      {"exactly 10 down", 0, 10, false, true},
      {"exactly 10 sideways", -10, 0, false, true},
      {"11 down and back", 0, 11, false, false},
      {"11 sideways and back", 11, 0, false, false},
      {"cancelled", 0, 0, true, false},
  };
  int opened = 0;
  for (const auto& c : cases) {
    const Point p = test::bringTileIntoView(t, 1);
    t.touchBegin(p.x, p.y);
    if (c.dx != 0 || c.dy != 0) {
      t.touchMove(p.x + c.dx, p.y + c.dy);
      t.touchMove(p.x, p.y);
    }
    c.cancel ? t.touchCancel() : t.touchEnd(p.x, p.y);
    test::settle(t);
    EXPECT_EQ(test::overlayName(t), c.opens ? "itemOverlay" : "") << c.what;
    EXPECT_EQ(t.state().i, 1) << c.what;
    if (c.opens) {
      ++opened;
      test::closeOverlay(t);
    }
    t.advance(500);  // any bounce of the list
  }
  EXPECT_EQ(t.state().adTrigger, opened);
}

TEST(Dashboard, TheGapBetweenTilesTouchesNoTileAndTheLastTouchedTileOpens) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  test::bringTileIntoView(t, 1);
  const Rect2 tile1 = t.find("ghostBox1")->contentBounds();
  t.state().i = 0;
  t.tap(tile1.x + 40, tile1.bottom() + 2.5f);
  test::settle(t);
  EXPECT_EQ(t.state().i, 0);
  EXPECT_EQ(test::overlayName(t), "");
  EXPECT_FALSE(t.log().contains("tocuhed"));

  // A drag that began on tile 2 records it; the tap on tile 4 that follows is what opens.
  const Point p2 = test::bringTileIntoView(t, 2);
  t.drag(p2.x, p2.y, p2.x, p2.y - 60);
  t.advance(500);
  EXPECT_EQ(t.state().i, 2);
  EXPECT_EQ(test::overlayName(t), "");
  test::tapTile(t, 4);
  test::settle(t);
  EXPECT_EQ(test::overlayName(t), "itemOverlay");
  EXPECT_EQ(test::textNamed(t, "typeItem")->text(), "Glider");
}

// Item 1's pictures never arrive; the others appear at (50, 50) of the list's content, over
// tile 1, and wait there to fly (the manual clock holds them). A tap on them opens the item of
// the picture on top; once they have flown, a tap on tile 1 opens nothing.
TEST(Dashboard, ATapOpensThePictureTappedAndATileWithoutOneOpensNothing) {
  shop::SampleShop shop;
  for (const char* path : {"/images/1/background.png", "/images/1/featured.png"})
    shop.setPictureFault(path, shop::PictureFault::FailFirst, 1 << 30);
  // The pictures end only once the clock stands still: asked for while the entrance's frames
  // move it (however fast the machine), they would fly on with it.
  shop.setHeldTailBytes(1);
  TestApp t({.sharedShop = &shop});
  t.toDashboard();
  shop.setHeldTailBytes(0);
  shop.releaseHeldTails();
  const int items = shop.itemCount();
  Group& content = test::listOf(t).content();
  auto placed = [&] {
    int n = 0;
    for (const auto& c : content.children()) n += c->name.rfind("shopItem", 0) == 0;
    return n;
  };
  ASSERT_TRUE(t.waitFor([&] { return placed() == items - 1; }));
  ASSERT_EQ(test::listOf(t).scrollY(), 0);
  DisplayObject* top = nullptr;  // the last picture placed lies above the others
  for (const auto& c : content.children())
    if (c->name.rfind("shopItem", 0) == 0) top = c.get();
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(t.find("ghostBox1")->contentBounds().contains(test::centreOf(*top)));

  test::tapNamed(t, top->name);
  test::settle(t);
  ASSERT_EQ(test::overlayName(t), "itemOverlay");
  EXPECT_EQ(t.state().i, top->tag);
  EXPECT_NE(t.find("featuredImage"), nullptr);
  test::closeOverlay(t);

  t.advance(600);  // every picture flies into its own tile
  test::tapTile(t, 1);
  test::settle(t);
  EXPECT_EQ(test::overlayName(t), "");
  EXPECT_EQ(t.state().adTrigger, 1);
  EXPECT_TRUE(t.log().contains("ghostBox 1 tocuhed"));
}

// A flick on the list, played frame by frame on the manual clock: the list coasts on past the
// finger, a tap that catches it stops it and opens nothing, and the next tap opens its tile.
TEST(Dashboard, AFlickCoastsAndATapThatStopsItOpensNothing) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  ScrollView& list = test::listOf(t);
  const float x = 160, y0 = list.top() + 300;
  t.touchBegin(x, y0);
  for (int k = 1; k <= 6; ++k) {
    t.advance(16);
    t.touchMove(x, y0 - 25 * k);
  }
  t.touchEnd(x, y0 - 150);
  t.advance(160);
  ASSERT_TRUE(list.moving());
  EXPECT_GT(list.scrollY(), 250) << "the list carried on past the finger's 150";
  const Point p = test::centreOf(*t.find("ghostBox3"));
  t.tap(p.x, p.y);
  const float caught = list.scrollY();
  test::settle(t);
  EXPECT_EQ(test::overlayName(t), "");
  EXPECT_EQ(t.state().adTrigger, 0);
  EXPECT_EQ(list.scrollY(), caught);
  EXPECT_FALSE(list.moving());

  t.tap(p.x, p.y);
  test::settle(t);
  EXPECT_EQ(test::overlayName(t), "itemOverlay");
}

// Wheel notches through SDL's events: a notch towards the user glides the list down by a step,
// one away glides it back.
TEST(Dashboard, WheelNotchesGlideTheList) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  ScrollView& list = test::listOf(t);
  const ScreenMetrics& m = t.p().display.metrics();
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = t.p().display.windowId();
  // Window points over the middle of the list (the window is as large as the drawable here).
  motion.motion.x = static_cast<int>((160 - m.originX) * m.scale);
  motion.motion.y = static_cast<int>((list.top() + list.height() / 2 - m.originY) * m.scale);
  SDL_PushEvent(&motion);
  auto notch = [&](float y) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = motion.motion.windowID;
    wheel.wheel.y = static_cast<int>(y);
    wheel.wheel.preciseY = y;
    SDL_PushEvent(&wheel);
    t.host().pump();
  };
  notch(-1);
  notch(-1);
  EXPECT_LT(list.scrollY(), 10) << "a glide, not a jump";
  t.advance(300);
  const float step = list.scrollY() / 2;
  EXPECT_GT(step, 20);
  notch(1);
  t.advance(300);
  EXPECT_FLOAT_EQ(list.scrollY(), step);
}

TEST(Dashboard, ContentEndsHalfATileBelowTheLastOne) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  const int n = t.shop().itemCount();
  EXPECT_FLOAT_EQ(test::listOf(t).contentHeight(), n * 325.f - 5 + 165);
  EXPECT_EQ(test::countNamed(t.p().display.stage(), "spacer"), 1);
}

TEST(Dashboard, EmptyListingGivesNoTileAndNoSpacer) {
  shop::SampleShop shop;
  shop.setListingOverride(R"({"status":200,"data":[]})");
  TestApp t({.sharedShop = &shop});
  t.toDashboard();
  t.advance(100);
  EXPECT_EQ(t.find("ghostBox1"), nullptr);
  EXPECT_EQ(t.find("spacer"), nullptr);
  EXPECT_EQ(test::listOf(t).contentHeight(), 0);
}

TEST(Dashboard, WiderScreenTilesAreTheVisibleWidthAndCutByTheList) {
  TestApp t({.pixelWidth = 1536, .pixelHeight = 2048});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  DisplayObject* box = t.find("ghostBox1");
  EXPECT_FLOAT_EQ(box->width(), 360);
  EXPECT_FLOAT_EQ(box->x(), 160);
  EXPECT_FLOAT_EQ(t.find("ghostBox2")->y(), 180 + 365);
  EXPECT_FLOAT_EQ(test::listOf(t).contentHeight(), t.shop().itemCount() * 365.f - 5 + 185);
  EXPECT_FLOAT_EQ(test::listOf(t).width(), 320);
}

// The currency icon stands 30 units left of the price's centre; a price wider than four digits
// keeps it the gap the widest four-digit price has, left of its left edge, so no digit runs under
// it.
TEST(Dashboard, TheCurrencyIconNeverCoversItsPrice) {
  const struct {
    const char* cost;  // JSON text
    const char* shown;
  } prices[] = {{"\"0000\"", "0000"}, {"5", "5"},           {"50", "50"},
                {"500", "500"},       {"1500", "1500"},     {"\"1,500\"", "1,500"},
                {"10000", "10000"},   {"150000", "150000"}, {"1500000", "1500000"}};
  std::string body = R"({"status":200,"data":[)";
  int n = 0;
  for (const auto& p : prices) {
    ++n;
    body += std::string(n > 1 ? "," : "") + R"({"item":{"name":"Price )" + std::to_string(n) +
            R"(","images":{"background":"{{origin}}/images/)" + std::to_string(n) +
            R"(/background.png"}},"store":{"cost":)" + p.cost + "}}";
  }
  body += "]}";
  shop::SampleShop shop;
  shop.setListingOverride(body);
  TestApp t({.pixelWidth = 1080, .pixelHeight = 2340, .sharedShop = &shop});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  float widestFourDigitGap = 0;
  for (n = 1; n <= static_cast<int>(std::size(prices)); ++n) {
    const auto& p = prices[n - 1];
    SCOPED_TRACE(p.shown);
    Text* price = test::textNamed(t, "price" + std::to_string(n));
    DisplayObject* icon = t.find("vBucksLogo" + std::to_string(n));
    ASSERT_TRUE(price && icon);
    ASSERT_EQ(price->text(), p.shown);
    EXPECT_FLOAT_EQ(price->x(), t.find("ghostBox" + std::to_string(n))->x() + 5);
    EXPECT_FLOAT_EQ(icon->y(), price->y());
    const float gap = price->left() - icon->rightEdge();
    if (n == 1) widestFourDigitGap = gap;
    EXPECT_GE(gap, widestFourDigitGap - 0.01f);
    if (std::strlen(p.shown) <= 4)
      EXPECT_FLOAT_EQ(icon->x(), price->x() - 30);
    else
      EXPECT_NEAR(icon->x(), std::min(price->x() - 30, price->left() - widestFourDigitGap - 7.5f),
                  0.01f);
  }
  // A tile with a five-digit price, as the dashboard shows it.
  test::bringTileIntoView(t, 7);  // 10000
  t.advance(20);
  EXPECT_TRUE(t.saveShot("tile-five-digit-price.png"));
}

TEST(Dashboard, BackdropIsMadeOnceAndBlocksTileTaps) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  AppContext& ctx = t.app().context();
  makeBackdrop(ctx, dashboardView(t));
  Image* backdrop = t.state().capture.get();
  ASSERT_NE(backdrop, nullptr);

  test::tapTile(t, 1);
  test::settle(t);
  EXPECT_EQ(test::overlayName(t), "");
  EXPECT_EQ(t.state().adTrigger, 0);

  ASSERT_TRUE(test::tapNamed(t, "settingsButton"));
  test::settle(t);
  EXPECT_EQ(test::overlayName(t), "options");
  EXPECT_EQ(t.state().capture.get(), backdrop);
  EXPECT_EQ(test::countNamed(t.p().display.stage(), "capture"), 1);
  EXPECT_EQ(t.state().adTrigger, 0);

  test::closeOverlay(t);
  EXPECT_FALSE(t.state().capture);
  test::tapTile(t, 1);
  test::settle(t);
  EXPECT_EQ(test::overlayName(t), "itemOverlay");
}

TEST(Dashboard, BackdropIsTheBlurredScreenUnderTheOverlay) {
  TestApp t({.pixelWidth = 1080, .pixelHeight = 2340});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  // Across the header band's lower edge the screen goes from blue to white within a unit.
  const float edge = t.find("headerBand")->contentBounds().bottom();
  auto sharp = [&] {
    auto a = t.pixelAt(305, edge - 2), b = t.pixelAt(305, edge + 2);
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  };
  const int before = sharp();
  ASSERT_GT(before, 150);

  test::tapTile(t, 1);
  test::settle(t);
  Image* backdrop = t.state().capture.get();
  ASSERT_NE(backdrop, nullptr);
  const Rect2 b = backdrop->contentBounds();
  const ScreenMetrics& m = t.p().display.metrics();
  EXPECT_NEAR(b.x, m.originX, 0.01f);
  EXPECT_NEAR(b.y, m.originY, 0.01f);
  EXPECT_NEAR(b.w, m.fullw, 0.01f);
  EXPECT_NEAR(b.h, m.fullh, 0.01f);
  EXPECT_EQ(dashboardView(t).children().back().get(), backdrop);
  EXPECT_LT(sharp(), before * 3 / 4);
  EXPECT_TRUE(t.saveShot("backdrop-under-item-overlay.png"));
}

// The largest step between neighbouring device pixels, in any channel, over the header band:
// a smooth blur changes little from one pixel to the next, a blocky one jumps at block edges.
int largestNeighbourStep(TestApp& t) {
  Display& d = t.p().display;
  const ScreenMetrics& m = d.metrics();
  const Rect2 band = t.find("headerBand")->contentBounds();
  auto pixels = d.readPixels();
  const PixelBuffer& f = *pixels;
  auto px = [&](float c, float origin) { return static_cast<int>((c - origin) * m.scale); };
  const int x0 = std::max(0, px(band.x, m.originX)),
            x1 = std::min(f.width - 1, px(band.right(), m.originX));
  const int y0 = std::max(0, px(band.y, m.originY)),
            y1 = std::min(f.height - 1, px(band.bottom(), m.originY));
  auto step = [](uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
      most = std::max(most, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return most;
  };
  int most = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t here = f.rgba[size_t(y) * f.width + x];
      most = std::max(most, step(here, f.rgba[size_t(y) * f.width + x + 1]));
      most = std::max(most, step(here, f.rgba[size_t(y + 1) * f.width + x]));
    }
  return most;
}

TEST(Dashboard, BackdropIsSmoothAtEveryDeviceSize) {
  struct Device {
    int w, h;
  };
  for (Device device : {Device{360, 780}, Device{540, 1170}}) {
    SCOPED_TRACE(std::to_string(device.w) + "x" + std::to_string(device.h));
    TestApp t({.pixelWidth = device.w, .pixelHeight = device.h});
    t.toDashboard();
    ASSERT_TRUE(t.waitForTiles());
    // The sharp header has steps of a whole colour across its edges.
    ASSERT_GT(largestNeighbourStep(t), 100);
    test::tapTile(t, 1);
    test::settle(t);
    ASSERT_TRUE(t.state().capture);
    // A blur 15 units wide spreads the header's strongest edge (about 220 levels) over the same
    // units at every size: per content unit the step stays a small part of the edge (about 30
    // levels at each of these sizes), where blocks jump by the edge's best part at once.
    const float perUnit = largestNeighbourStep(t) * t.p().display.metrics().scale;
    EXPECT_LE(perUnit, 40);
  }
}

}  // namespace
}  // namespace drn

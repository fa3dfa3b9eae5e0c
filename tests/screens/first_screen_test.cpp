// The first screen of a cached shop: the pictures it shows, and those its first frame finds near
// and asks for, are asked for as their tiles are made, not at the first frame after every tile of
// the listing exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/display/display.h"
#include "screens/tiles.h"
#include "shop/image_cache.h"
#include "tests/screens/screens_fixture.h"

namespace drn {
namespace {

using test::firstLaunch;
using test::TestApp;

// The dashboard's own tiles, noting the decodes under way each time a cached tile has been made.
struct NotingTiles final : TileBuilder {
  NotingTiles(AppContext& ctx) : ctx(ctx), real(ctx, nullptr) {}
  void resetTiles() override { real.resetTiles(); }
  void buildCachedTile(int n, const std::string& path) override {
    real.buildCachedTile(n, path);
    decodingAfter.push_back(ctx.p.display.pendingWork());
  }
  void makeSlot(int n) override { real.makeSlot(n); }
  void addSpacer(int n) override { real.addSpacer(n); }
  void placeDownloaded(int n, const std::string& p, int w, int h) override {
    real.placeDownloaded(n, p, w, h);
  }
  void setStatusText(int n, const std::string& text) override { real.setStatusText(n, text); }
  AppContext& ctx;
  DashboardTiles real;
  std::vector<int> decodingAfter;  // [N - 1]
};

// A dashboard built from cache and settled. A test empties its list of the tiles and of the
// pixels they held, and builds it once more as the listing's arrival does.
class FirstScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    t.toDashboard();
    ASSERT_TRUE(t.log().contains("Es igual, no descargar nada"));
    ASSERT_TRUE(t.waitFor([&] { return t.p().display.pendingWork() == 0; }));
  }
  void emptyTheList() {
    test::listOf(t).scrollTo(0);
    test::listOf(t).content().removeAllChildren();
    t.p().display.stage().collect();
  }
  shop::SampleShop shop;
  const std::string dir = firstLaunch(shop);
  TestApp t{{.dataDir = dir, .sharedShop = &shop}};
};

TEST_F(FirstScreen, ThePicturesItsFirstFrameWantsAreAskedForBeforeTheTileObjectsAreAllMade) {
  emptyTheList();
  AppContext ctx{t.p(), t.state()};
  NotingTiles tiles(ctx);
  ImageCache cache(ctx, tiles);
  const int frames = t.p().display.framesDrawn();
  cache.showItems();
  const int count = shop.itemCount();
  ASSERT_EQ(tiles.decodingAfter.size(), static_cast<size_t>(count));
  EXPECT_EQ(t.p().display.framesDrawn(), frames) << "no frame was drawn meanwhile";
  // Tiles 1 and 2 show on the first screen, and the next ones lie within the margin below it
  // whose pictures a frame asks for: each of them is on its way as soon as its tile is made (with
  // its currency icon when it shows), and nothing further down the list is asked for.
  size_t asked = 0;
  while (asked < tiles.decodingAfter.size() &&
         tiles.decodingAfter[asked] > (asked > 0 ? tiles.decodingAfter[asked - 1] : 0))
    ++asked;
  ASSERT_GT(asked, 2u);
  EXPECT_EQ(tiles.decodingAfter[count - 1], tiles.decodingAfter[asked - 1]);
  // The frames then find nothing more to ask for: the pictures decoded are those asked for.
  ASSERT_TRUE(t.waitFor([&] { return t.p().display.pendingWork() == 0; }));
  t.p().display.render();
  for (int n = 1; n <= count; ++n) {
    Image* picture = t.state().shopItem[n - 1].as<Image>().get();
    ASSERT_TRUE(picture) << n;
    EXPECT_EQ(picture->state() == Image::State::Ready, static_cast<size_t>(n) <= asked) << n;
  }
}

// Built while nothing moves, the first screen's frame waits for its pictures: the frame that
// shows the tiles shows their pictures and currency icons, not their placeholders.
TEST_F(FirstScreen, ItsFrameShowsThePicturesNotTheirPlaceholders) {
  t.advance(1000);  // the dashboard's entrance has ended
  emptyTheList();
  t.p().display.render();
  t.p().display.takePlaceholderFrames();
  AppContext ctx{t.p(), t.state()};
  DashboardTiles tiles(ctx, nullptr);
  ImageCache cache(ctx, tiles);
  const int frames = t.p().display.framesDrawn();
  cache.showItems();
  ASSERT_GT(t.p().display.awaitedPictures(), 0);
  // The app's own turns (TestApp::waitFor draws a frame at every look), on a clock that stands
  // still: one frame is drawn, and it is the one that shows the tiles.
  ASSERT_TRUE(t.host().pumpUntil(
      [&] { return t.p().display.framesDrawn() > frames && t.p().display.pendingWork() == 0; },
      20000));
  EXPECT_EQ(t.p().display.takePlaceholderFrames(), 0);
  EXPECT_TRUE(t.p().display.lastFrameShowedEveryPicture());
}

}  // namespace
}  // namespace drn

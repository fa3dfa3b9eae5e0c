// The whole app on a shop of 2,000 items: the tiles far down the list are as complete as the
// first ones once scrolled to.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shop/image_cache.h"
#include "tests/screens/screens_fixture.h"
#include "tests/support/temp_dir.h"

namespace drn {
namespace {

namespace fs = std::filesystem;
using test::TestApp;

constexpr int kItems = 2000;

// Item N's picture is one flat colour of its own, so a pixel tells which picture a tile shows.
TestApp::Rgb colourOf(int n) {
  return {40 + (n * 53) % 180, 40 + (n * 97) % 180, 40 + (n * 151) % 180};
}

std::string nameOf(int n) {
  return "Item " + std::to_string(n);
}

// listing.json and pic<N>.png, 16 x 16 each, for the shop's fixture folder.
std::string makeFixture() {
  const std::string dir = test::makeTempDir("bigshop");
  std::string listing = R"({"status":200,"data":[)";
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
  for (int n = 1; n <= kItems; ++n) {
    const TestApp::Rgb c = colourOf(n);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, c.r, c.g, c.b, 255));
    const std::string file = "pic" + std::to_string(n) + ".png";
    EXPECT_EQ(IMG_SavePNG(surface, (fs::path(dir) / file).c_str()), 0) << IMG_GetError();
    listing += (n > 1 ? "," : "") + std::string(R"({"item":{"name":")") + nameOf(n) +
               R"(","type":"Outfit","images":{"background":"{{origin}}/fixture/)" + file +
               R"(","fbackground":null}},"store":{"cost":)" + std::to_string(100 + n) + "}}";
  }
  SDL_FreeSurface(surface);
  std::ofstream(fs::path(dir) / "listing.json") << listing << "]}";
  return dir;
}

bool near(TestApp::Rgb a, TestApp::Rgb b) {
  return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

// One frame as drawn, read back once, looked at in content units as TestApp::pixelAt does.
struct Frame {
  explicit Frame(TestApp& t) : metrics(t.p().display.metrics()) {
    t.p().display.render();
    pixels = t.p().display.readPixels();
  }
  TestApp::Rgb at(float cx, float cy) const {
    const int px = static_cast<int>((cx - metrics.originX) * metrics.scale);
    const int py = static_cast<int>((cy - metrics.originY) * metrics.scale);
    if (!pixels || px < 0 || py < 0 || px >= pixels->width || py >= pixels->height)
      return {-1, -1, -1};
    const uint32_t v = pixels->rgba[static_cast<size_t>(py) * pixels->width + px];
    return {static_cast<int>(v & 0xff), static_cast<int>((v >> 8) & 0xff),
            static_cast<int>((v >> 16) & 0xff)};
  }
  // Pixels along the middle row of `o`'s box that pass `isStroke`.
  template <class F>
  int strokesAcross(const DisplayObject& o, F isStroke) const {
    const Rect2 b = o.contentBounds();
    int found = 0;
    for (float x = b.x; x < b.x + b.w; x += 1 / metrics.scale)
      found += isStroke(at(x, b.y + b.h / 2));
    return found;
  }
  ScreenMetrics metrics;
  std::shared_ptr<PixelBuffer> pixels;
};

// Scrolls tile N into the middle of the list, lets its pictures and texts be drawn, and checks
// the tile's picture, its name (dark strokes inside the name band) and its price (light strokes
// inside the price band) on screen.
void expectTileShown(TestApp& t, int n) {
  SCOPED_TRACE("tile " + std::to_string(n));
  test::bringTileIntoView(t, n);
  // A short drag as a finger would give, so the list moves by touch as well.
  t.drag(160, 400, 160, 380);
  ASSERT_TRUE(t.waitFor([&] { return t.p().display.pendingWork() == 0; }));
  Text* name = test::textNamed(t, "name" + std::to_string(n));
  Text* price = test::textNamed(t, "price" + std::to_string(n));
  ASSERT_TRUE(name && price);
  EXPECT_EQ(name->text(), nameOf(n));
  EXPECT_EQ(price->text(), std::to_string(100 + n));

  const Frame frame(t);
  const Rect2 tile = t.find("ghostBox" + std::to_string(n))->contentBounds();
  EXPECT_TRUE(near(frame.at(tile.x + 40, tile.y + 60), colourOf(n)));
  EXPECT_GT(frame.strokesAcross(*name, [](TestApp::Rgb p) { return p.r + p.g + p.b < 120; }), 3);
  EXPECT_GT(frame.strokesAcross(*price, [](TestApp::Rgb p) { return p.r + p.g + p.b > 600; }), 3);
}

// The launch after a first one has stored every picture: the tiles are built from the files.
TEST(BigShop, TilesAtTheTopMiddleAndEndShowTheirOwnPictureAndTexts) {
  shop::SampleShopOptions options;
  options.fixtureDir = makeFixture();
  shop::SampleShop shop(options);
  TestApp t({.sharedShop = &shop});
  fs::create_directories(t.documentsDir());
  std::ofstream(fs::path(t.documentsDir()) / "urlToCompare.txt")
      << shop.origin() << "/fixture/pic1.png";
  for (int n = 1; n <= kItems; ++n)
    fs::copy_file(fs::path(options.fixtureDir) / ("pic" + std::to_string(n) + ".png"),
                  fs::path(t.tempDir()) / ImageCache::tileFile(n));
  t.toDashboard();
  ASSERT_TRUE(t.log().contains("Es igual, no descargar nada"));
  ASSERT_TRUE(t.waitFor([&] { return t.p().display.pendingWork() == 0; }));
  for (int n : {1, 2, kItems / 2, kItems / 2 + 1, kItems - 1, kItems}) expectTileShown(t, n);
  // And back to the top, past everything again.
  expectTileShown(t, 1);
}

}  // namespace
}  // namespace drn

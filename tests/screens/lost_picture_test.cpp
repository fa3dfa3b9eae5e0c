// The whole app: a tile's picture whose pixels were let go while it was scrolled away, and whose
// file then went from the temporary directory, is downloaded again and shown in its own tile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/display/render_entries.h"
#include "platform/net/http_client.h"
#include "shop/image_cache.h"
#include "tests/screens/screens_fixture.h"

namespace drn {
namespace {

namespace fs = std::filesystem;
using test::firstLaunch;
using test::TestApp;

int requestsFor(shop::SampleShop& shop, const std::string& path) {
  int n = 0;
  for (const auto& r : shop.requests()) n += r.path == path;
  return n;
}

bool holdsPixels(Image& picture) {
  return picture.rendererData && entryIn<PictureEntry>(picture.rendererData).hasPixels();
}

bool same(TestApp::Rgb a, TestApp::Rgb b) {
  return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
}

// Scrolls tile 1 far away and back after removing its file (or making it unreadable), and
// expects the same picture object to show the same pixels as before, downloaded once more.
void expectPictureComesBack(TestApp& t, shop::SampleShop& shop, bool unreadable,
                            const std::string& label) {
  SCOPED_TRACE(label);
  auto* picture = dynamic_cast<Image*>(t.find("shopItem1"));
  ASSERT_NE(picture, nullptr);
  const Point at = test::bringTileIntoView(t, 1);
  t.p().display.render();
  ASSERT_TRUE(t.waitFor([&] { return picture->state() == Image::State::Ready; }));
  const TestApp::Rgb before = t.pixelAt(at.x, at.y);
  const Rect2 placed = picture->contentBounds();

  test::bringTileIntoView(t, shop.itemCount());
  t.p().display.render();
  ASSERT_FALSE(holdsPixels(*picture)) << "tile 1 far away still holds its pixels";
  const fs::path file = fs::path(t.tempDir()) / ImageCache::tileFile(1);
  if (unreadable)
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a picture any more";
  else
    fs::remove(file);
  const int asked = requestsFor(shop, "/images/1/background.png");

  test::bringTileIntoView(t, 1);
  t.p().display.render();
  // A download that fails waits for its next request on the manual clock, which moves on here.
  ASSERT_TRUE(t.advanceUntil(
      [&] {
        return picture->state() == Image::State::Ready && holdsPixels(*picture) &&
               t.p().display.pendingWork() == 0;
      },
      120000, 100))
      << "state " << static_cast<int>(picture->state());
  t.p().display.render();
  EXPECT_EQ(t.find("shopItem1"), picture) << "the same picture object";
  EXPECT_GE(requestsFor(shop, "/images/1/background.png"), asked + 1);
  EXPECT_EQ(fs::file_size(file), shop.pictureBody(1, "background").size());
  // Drawn in place, without flying in again.
  const Rect2 now = picture->contentBounds();
  EXPECT_FLOAT_EQ(now.x, placed.x);
  EXPECT_FLOAT_EQ(now.y, placed.y);
  EXPECT_FLOAT_EQ(now.w, placed.w);
  EXPECT_TRUE(same(t.pixelAt(at.x, at.y), before));
}

TEST(LostPicture, ATileScrolledAwayWhoseFileGoesShowsItsOwnPictureAgain) {
  shop::SampleShop shop;
  const std::string dir = firstLaunch(shop, [&](TestApp& t) {
    expectPictureComesBack(t, shop, false, "build by download, file removed");
  });
  TestApp t({.dataDir = dir, .sharedShop = &shop});
  t.toDashboard();
  ASSERT_TRUE(t.log().contains("Es igual, no descargar nada"));
  expectPictureComesBack(t, shop, true, "build from cache, file unreadable");
}

}  // namespace
}  // namespace drn

// Picture bodies that arrive whole with a success status but are no picture the display can take:
// what is left on disk, what is asked for again, and what a later launch builds from.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/display/display.h"
#include "platform/display/display_object.h"
#include "platform/net/http_client.h"
#include "platform/scene/scene_manager.h"
#include "platform/transition/transitions.h"
#include "tests/reliability/reliability_helpers.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using shop::PictureFault;
using shop::SampleShop;
using test::TestApp;

bool hasPartFile(const test::fs::path& dir) {
  for (const auto& entry : test::fs::directory_iterator(dir))
    if (entry.path().filename().string().find(".part-") != std::string::npos) return true;
  return false;
}

// The app ends while the answers to its picture requests are on their way to the event thread,
// never handled there. Whatever the HTTP client's threads did with the bodies is all that is on
// disk, and none of them may be there under a picture's name for the next launch to build from.
TEST(PictureBodies, ABodyThatIsNotAPictureNeverTakesAPicturesNameEvenIfTheAppEndsAtOnce) {
  SampleShop shop;
  shop.setPictureFault(shop::kAllPictures, PictureFault::NotPicture);
  std::string dir;
  {
    TestApp t({.sharedShop = &shop});
    dir = t.dataDir();
    t.toDashboard();
    const int n = shop.itemCount();
    // No pumping from here on: every transfer finishes on its own thread and its completion waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto answered = [&] {
      for (int k = 1; k <= n; ++k) {
        const std::string images = "/images/" + std::to_string(k);
        if (shop.requestCount(images + "/background.png") < 1) return false;
        if (t.state().tableFeaturedBackground.has(k) &&
            shop.requestCount(images + "/featured.png") < 1)
          return false;
      }
      return !hasPartFile(t.tempDir());
    };
    // Every picture asked for and no body in its temporary file, for long enough that the last
    // bodies have arrived and been checked (a body is in a temporary file from its first byte
    // until its check is done).
    bool settled = false;
    auto since = std::chrono::steady_clock::now();
    while (!settled && std::chrono::steady_clock::now() < deadline) {
      const auto now = std::chrono::steady_clock::now();
      if (!answered())
        since = now;
      else if (now - since >= std::chrono::milliseconds(300))
        settled = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(settled);
    for (int k = 1; k <= n; ++k) {
      EXPECT_FALSE(test::fs::exists(test::fs::path(t.tempDir()) / ImageCache::tileFile(k))) << k;
      EXPECT_FALSE(test::fs::exists(test::fs::path(t.tempDir()) / ImageCache::featuredFile(k)))
          << k;
    }
  }
  shop.clearFaults();
  TestApp again({.dataDir = dir, .sharedShop = &shop});
  again.toDashboard();
  EXPECT_TRUE(again.log().contains("Es diferente, vaciar y descargar"));
  EXPECT_FALSE(again.log().contains("Es igual, no descargar nada"));
  ASSERT_TRUE(again.waitForTiles());
  for (int k = 1; k <= shop.itemCount(); ++k) {
    auto* picture = dynamic_cast<Image*>(again.find("shopItem" + std::to_string(k)));
    ASSERT_NE(picture, nullptr) << k;
    EXPECT_TRUE(test::tilePictureSound(*picture, again.p().display.metrics())) << k;
  }
}

// Bodies that pass a look at their header but do not decode, or claim more pixels than any item
// picture has, one on each tile of one launch (and one on a featured picture): none is stored, each
// tile asks again and cannot be opened, and once the shop serves the real pictures every tile gets
// its own.
TEST(PictureBodies, APictureThatIsNotWholeCountsAsAFailedDownload) {
  SampleShop shop;
  const std::string dir = test::makeTempDir("bodies");
  const std::string jpeg = test::gradientJpeg(96, 64, dir + "/g.jpg");
  const std::string ihdr = test::pngIhdr(64, 64, 8, 2);
  const std::string raw = test::pngRows(64, 64 * 3, [](int x, int y) { return x ^ y; });
  const std::string data = test::zlibOf(raw);
  const std::string idat = test::pngChunk("IDAT", data), iend = test::pngChunk("IEND", "");
  auto withIhdr = [&](int depth, int colourType) {
    return test::kPngSignature + test::pngIhdr(64, 64, depth, colourType) + idat + iend;
  };
  const std::pair<const char*, std::string> bodies[] = {
      {"IHDR CRC fails",
       test::kPngSignature + test::pngChunk("IHDR", ihdr.substr(8, 13), 1) + idat + iend},
      {"colour type 1", withIhdr(8, 1)},
      {"colour type 9", withIhdr(8, 9)},
      {"bit depth 0", withIhdr(0, 0)},
      {"bit depth 3", withIhdr(3, 0)},
      {"bit depth 99", withIhdr(99, 2)},
      {"no IDAT", test::kPngSignature + ihdr + iend},
      {"IDAT CRC fails", test::kPngSignature + ihdr + test::pngChunk("IDAT", data, 1) + iend},
      {"no IEND", test::kPngSignature + ihdr + idat},
      {"IDAT cut short",
       test::kPngSignature + ihdr + test::pngChunk("IDAT", data.substr(0, data.size() / 2)) + iend},
      {"half the rows", test::kPngSignature + ihdr +
                            test::pngChunk("IDAT", test::zlibOf(raw.substr(0, raw.size() / 2))) +
                            iend},
      {"JPEG cut in half", jpeg.substr(0, jpeg.size() / 2)},
      {"JPEG without its end marker", jpeg.substr(0, jpeg.size() - 2)},
      {"a whole 8192 x 8192 picture",
       test::kPngSignature + test::pngIhdr(8192, 8192, 1, 0) +
           test::pngChunk("IDAT",
                          test::zlibOf(test::pngRows(8192, 1024, [](int, int) { return 0; }))) +
           iend},
  };
  const int broken = static_cast<int>(std::size(bodies));
  ASSERT_LT(broken, shop.itemCount());
  auto tilePath = [](int k) { return "/images/" + std::to_string(k) + "/background.png"; };
  for (int k = 1; k <= broken; ++k) shop.setPictureBody(tilePath(k), bodies[k - 1].second);
  shop.setPictureBody("/images/1/featured.png", jpeg.substr(0, jpeg.size() - 2));

  TestApp t({.sharedShop = &shop});
  t.toDashboard();
  auto askedAgain = [&] {
    for (int k = 1; k <= broken; ++k)
      if (shop.requestCount(tilePath(k)) < 2) return false;
    return true;
  };
  ASSERT_TRUE(t.waitFor(askedAgain, 15000));
  const test::fs::path tmp = t.tempDir();
  for (int k = 1; k <= broken; ++k) {
    const char* label = bodies[k - 1].first;
    EXPECT_FALSE(test::fs::exists(tmp / ImageCache::tileFile(k))) << label;
    EXPECT_EQ(t.find("shopItem" + std::to_string(k)), nullptr) << label;
    auto* status = dynamic_cast<Text*>(t.find("statusText" + std::to_string(k)));
    ASSERT_NE(status, nullptr) << label;
    EXPECT_EQ(status->text(), "Retryng...\nCheck your internet connection") << label;
  }
  EXPECT_FALSE(test::fs::exists(tmp / ImageCache::featuredFile(1)));
  // A tile without its picture does not open (once the others' pictures have flown into place).
  auto othersInPlace = [&] {
    for (int k = broken + 1; k <= shop.itemCount(); ++k)
      if (!t.find("shopItem" + std::to_string(k))) return false;
    return !t.p().transitions.running();
  };
  ASSERT_TRUE(t.advanceUntil(othersInPlace, 5000, 100));
  auto box = t.find("ghostBox1")->contentBounds();
  t.tap(box.x + box.w / 2, std::max(box.y, 0.0f) + 40);
  t.advance(300);
  EXPECT_EQ(t.p().scenes.overlay(), nullptr);

  shop.clearFaults();
  ASSERT_TRUE(t.waitForTiles());
  for (int k = 1; k <= shop.itemCount(); ++k) {
    auto* picture = dynamic_cast<Image*>(t.find("shopItem" + std::to_string(k)));
    ASSERT_NE(picture, nullptr) << k;
    EXPECT_TRUE(test::tilePictureSound(*picture, t.p().display.metrics())) << k;
    EXPECT_EQ(test::slurp(tmp / ImageCache::tileFile(k)), shop.pictureBody(k, "background")) << k;
  }
}

}  // namespace
}  // namespace drn

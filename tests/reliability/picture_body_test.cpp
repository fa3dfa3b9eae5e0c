// Picture bodies that arrive whole with a success status but are no picture the display can take:
// what is left on disk, what is asked for again, and what a later launch builds from.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/display/display_object.h"
#include "platform/net/http_client.h"
#include "tests/reliability/reliability_helpers.h"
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
// never handled there. Whatever the transfer threads did with the bodies is all that is on disk,
// and none of them may be there under a picture's name for the next launch to build from.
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
      for (int k = 1; k <= n; ++k)
        if (shop.requestCount("/images/" + std::to_string(k) + "/background.png") < 1) return false;
      return !hasPartFile(t.tempDir());
    };
    while (!answered() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(answered());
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
    EXPECT_EQ(picture->state(), Image::State::Ready) << k;
  }
}

}  // namespace
}  // namespace drn

// The picture cache over real files: the marker, the decision, the purge and the downloads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/net/http_client.h"
#include "shop/image_cache.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

namespace fs = std::filesystem;
using test::TestApp;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int pictureRequests(shop::SampleShop& shop) {
  int n = 0;
  for (const auto& r : shop.requests()) n += r.path.rfind("/images/", 0) == 0;
  return n;
}

TEST(ImageCache, FirstLaunchDownloadsThenTheNextBuildsFromCache) {
  shop::SampleShop shop;
  std::string dir;
  {
    TestApp t({.sharedShop = &shop});
    dir = t.dataDir();
    t.toDashboard();
    ASSERT_TRUE(t.waitForTiles());
    EXPECT_TRUE(t.log().contains("Es diferente, vaciar y descargar"));
    EXPECT_FALSE(t.log().contains("Hay temporales"));
    const int n = shop.itemCount();
    for (int k = 1; k <= n; ++k) {
      EXPECT_EQ(slurp(fs::path(t.tempDir()) / ImageCache::tileFile(k)),
                shop.pictureBody(k, "background"))
          << k;
      bool featured = t.state().tableFeaturedBackground.has(k);
      EXPECT_EQ(fs::exists(fs::path(t.tempDir()) / ImageCache::featuredFile(k)), featured) << k;
    }
    EXPECT_EQ(slurp(fs::path(t.documentsDir()) / "urlToCompare.txt"),
              *t.state().tableImageBackground.at(1));
  }
  const int before = pictureRequests(shop);
  TestApp t({.dataDir = dir, .sharedShop = &shop});
  t.toDashboard();
  EXPECT_TRUE(t.log().contains("Es igual, no descargar nada"));
  EXPECT_FALSE(t.log().contains("removed"));
  t.advance(500);
  EXPECT_EQ(pictureRequests(shop), before);
  EXPECT_EQ(t.p().http.requestCount(), 1u);
}

// The decision's table: marker equal or not, every tile present or not, the first one present.
TEST(ImageCache, StateTableRows) {
  shop::SampleShop shop;
  struct Row {
    bool markerEqual, allPresent, firstPresent;
    bool fromCache, purge;
  } rows[] = {
      {true, true, true, true, false},  {true, false, true, false, true},
      {true, false, false, false, false}, {false, true, true, false, true},
      {false, false, true, false, true}, {false, false, false, false, false},
  };
  for (const auto& row : rows) {
    std::string label = std::string("marker ") + (row.markerEqual ? "equal" : "differs") +
                        ", all " + (row.allPresent ? "yes" : "no") + ", first " +
                        (row.firstPresent ? "yes" : "no");
    TestApp t({.sharedShop = &shop});
    const std::string first = shop.origin() + "/images/1/background.png";
    fs::create_directories(t.documentsDir());
    std::ofstream(fs::path(t.documentsDir()) / "urlToCompare.txt")
        << (row.markerEqual ? first : std::string("other"));
    for (int k = 1; k <= shop.itemCount(); ++k) {
      if (k == 1 && !row.firstPresent) continue;
      if (k == 2 && !row.allPresent) continue;
      std::ofstream(fs::path(t.tempDir()) / ImageCache::tileFile(k)) << "old " << k;
    }
    std::ofstream(fs::path(t.tempDir()) / "stranger.bin") << "not ours";
    t.toDashboard();
    EXPECT_EQ(t.log().contains("Es igual, no descargar nada"), row.fromCache) << label;
    EXPECT_EQ(t.log().contains("Hay temporales"), row.purge) << label;
    EXPECT_EQ(t.log().contains("stranger.bin removed"), row.purge) << label;
    EXPECT_EQ(fs::exists(fs::path(t.tempDir()) / "stranger.bin"), !row.purge) << label;
    if (!row.fromCache) {
      EXPECT_EQ(slurp(fs::path(t.documentsDir()) / "urlToCompare.txt"), first) << label;
      ASSERT_TRUE(t.waitForTiles()) << label;
    }
  }
}

TEST(ImageCache, PurgeLeavesDirectoriesAndLinkTargetsAlone) {
  TestApp t;
  fs::path tmp = t.tempDir();
  fs::path outside = fs::path(t.dataDir()) / "outside.txt";
  std::ofstream(outside) << "keep me";
  std::ofstream(tmp / ImageCache::tileFile(1)) << "old";
  fs::create_directories(tmp / "sub");
  std::ofstream(tmp / "sub" / "inner.txt") << "inner";
  fs::create_symlink(outside, tmp / "link.txt");
  t.toDashboard();
  EXPECT_TRUE(t.log().contains("Hay temporales"));
  EXPECT_TRUE(t.log().contains("link.txt removed"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "link.txt")));
  EXPECT_EQ(slurp(outside), "keep me");
  EXPECT_TRUE(fs::exists(tmp / "sub" / "inner.txt"));
  ASSERT_TRUE(t.waitForTiles());
}

TEST(ImageCache, FailingTilePictureIsRetriedAtOnceAndFeaturedIsNot) {
  shop::SampleShop shop;
  // Item 1 has a featured picture in the sample listing.
  shop.setPictureFault("/images/1/background.png", shop::PictureFault::FailFirst, 3);
  shop.setPictureFault("/images/1/featured.png", shop::PictureFault::FailFirst, 5);
  TestApp t({.sharedShop = &shop});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  // What the app asked for (the HTTP library may itself retry a request whose reused connection
  // died, so the shop can count more than the app sent).
  ASSERT_LE(t.p().http.requestCount(), HttpClient::kRecentRequests) << "all of them still listed";
  auto asked = [&](const std::string& path) {
    int n = 0;
    for (const auto& url : t.p().http.recentRequests()) n += url == shop.origin() + path;
    return n;
  };
  const int failures = t.log().count(std::string(138, 'A'));
  EXPECT_GE(failures, 1);
  EXPECT_EQ(asked("/images/1/background.png"), failures + 1);
  EXPECT_EQ(asked("/images/1/featured.png"), 1);
  EXPECT_EQ(t.log().count("Network error - download failed"), failures + 1);
  // The status text under the placed picture still holds the retry text of the failures.
  auto* status = dynamic_cast<Text*>(t.find("statusText1"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), "Retryng...\nCheck your internet connection");
  EXPECT_EQ(slurp(fs::path(t.tempDir()) / ImageCache::tileFile(1)),
            shop.pictureBody(1, "background"));
  EXPECT_FALSE(fs::exists(fs::path(t.tempDir()) / ImageCache::featuredFile(1)));
  EXPECT_TRUE(t.log().contains("event.response.fullPath: \t"));
}

TEST(ImageCache, MarkerWithLineBreakOrMissingSeedLeadsToADownload) {
  shop::SampleShop shop;
  {
    TestApp t({.sharedShop = &shop});
    std::ofstream(fs::path(t.documentsDir()) / "urlToCompare.txt")
        << shop.origin() << "/images/1/background.png\n";
    for (int k = 1; k <= shop.itemCount(); ++k)
      std::ofstream(fs::path(t.tempDir()) / ImageCache::tileFile(k)) << "old";
    t.toDashboard();
    EXPECT_TRUE(t.log().contains("Es diferente, vaciar y descargar"));
    ASSERT_TRUE(t.waitForTiles());
  }
  {
    std::string resources = test::makeTempDir("res");
    fs::copy(DRN_RESOURCES_DIR, resources, fs::copy_options::recursive);
    fs::remove(fs::path(resources) / "urlToCompare.txt");
    TestApp t({.sharedShop = &shop, .resourcesDir = resources});
    t.toDashboard();
    EXPECT_TRUE(t.log().contains("File error: "));
    EXPECT_TRUE(t.log().contains("Es diferente, vaciar y descargar"));
    ASSERT_TRUE(t.waitForTiles());
  }
}

TEST(ImageCache, EmptyListingLeavesTheMarkerAndPurgesNothing) {
  TestApp t;
  std::ofstream(fs::path(t.documentsDir()) / "urlToCompare.txt") << "previous";
  std::ofstream(fs::path(t.tempDir()) / ImageCache::tileFile(1)) << "old";
  t.shop().setListingOverride(std::string(R"({"data":[]})"));
  t.toDashboard();
  t.advance(200);
  EXPECT_FALSE(t.log().contains("Es igual"));
  EXPECT_FALSE(t.log().contains("Es diferente"));
  EXPECT_EQ(slurp(fs::path(t.documentsDir()) / "urlToCompare.txt"), "previous");
  EXPECT_TRUE(fs::exists(fs::path(t.tempDir()) / ImageCache::tileFile(1)));
}

}  // namespace
}  // namespace drn

namespace drn {
namespace {

// The marker names a new listing only once the old pictures are gone, so a process ended between
// the two never leaves the new marker beside the old listing's pictures. A marker that cannot be
// written shows the order: its error comes after the purge.
TEST(ImageCache, OldPicturesGoBeforeTheMarkerIsRewritten) {
  test::TestApp t;
  fs::create_directories(fs::path(t.documentsDir()) / "urlToCompare.txt");
  std::ofstream(fs::path(t.tempDir()) / ImageCache::tileFile(1)) << "old";
  t.toDashboard();
  const auto lines = t.log().lines();
  auto last = [&](const std::string& text) {
    int at = -1;
    for (size_t k = 0; k < lines.size(); ++k)
      if (lines[k].find(text) != std::string::npos) at = static_cast<int>(k);
    return at;
  };
  ASSERT_GE(last(ImageCache::tileFile(1) + " removed"), 0);
  EXPECT_GT(last("File error: "), last(ImageCache::tileFile(1) + " removed"));
  EXPECT_GT(last("Hay temporales"), last("Es diferente"));
  ASSERT_TRUE(t.waitForTiles());
}

}  // namespace
}  // namespace drn

namespace drn {
namespace {

// A download launch that finds no first tile picture purges nothing, so the earlier listing's
// pictures at the other positions stay while the marker already names the new listing. Each goes
// before its own picture is asked for: a process ended once only the first picture has arrived
// leaves no old picture to be taken for the new listing's, and the next launch downloads again.
TEST(ImageCache, EveryPictureIsRemovedBeforeItIsAskedFor) {
  std::atomic<bool> holding{true};
  shop::SampleShopOptions options;
  options.onRequest = [&](const shop::RecordedRequest& r) {
    if (r.path.rfind("/images/", 0) != 0 || r.path == "/images/1/background.png") return;
    for (int waited = 0; holding && waited < 20000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  shop::SampleShop shop(options);
  std::string dir;
  {
    TestApp t({.sharedShop = &shop});
    dir = t.dataDir();
    std::ofstream(fs::path(t.documentsDir()) / "urlToCompare.txt") << "https://old.example/1.png";
    for (int k = 2; k <= shop.itemCount(); ++k) {
      std::ofstream(fs::path(t.tempDir()) / ImageCache::tileFile(k)) << "old " << k;
      std::ofstream(fs::path(t.tempDir()) / ImageCache::featuredFile(k)) << "old " << k;
    }
    t.toDashboard();
    ASSERT_FALSE(t.log().contains("Hay temporales"));
    ASSERT_TRUE(t.waitFor([&] { return t.find("shopItem1") != nullptr; }));
    for (int k = 2; k <= shop.itemCount(); ++k) {
      EXPECT_FALSE(fs::exists(fs::path(t.tempDir()) / ImageCache::tileFile(k))) << k;
      if (t.state().tableFeaturedBackground.has(k)) {
        EXPECT_FALSE(fs::exists(fs::path(t.tempDir()) / ImageCache::featuredFile(k))) << k;
      }
    }
  }  // ended with only the first picture stored
  holding = false;
  TestApp t({.dataDir = dir, .sharedShop = &shop});
  t.toDashboard();
  EXPECT_TRUE(t.log().contains("Es diferente, vaciar y descargar"));
  ASSERT_TRUE(t.waitForTiles());
  for (int k = 1; k <= shop.itemCount(); ++k)
    EXPECT_TRUE(slurp(fs::path(t.tempDir()) / ImageCache::tileFile(k)) ==
                shop.pictureBody(k, "background"))
        << "tile " << k << " holds \""
        << slurp(fs::path(t.tempDir()) / ImageCache::tileFile(k)).substr(0, 8) << "\"";
}

}  // namespace
}  // namespace drn

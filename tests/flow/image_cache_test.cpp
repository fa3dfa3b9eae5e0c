// The picture cache over real files: the marker, the decision, the purge and the downloads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/host/host.h"
#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"
#include "shop/image_cache.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

namespace fs = std::filesystem;
using test::firstLaunch;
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
  const std::string dir = firstLaunch(shop, [&](TestApp& t) {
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
  });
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
      {true, true, true, true, false},    {true, false, true, false, true},
      {true, false, false, false, false}, {false, true, true, false, true},
      {false, false, true, false, true},  {false, false, false, false, false},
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
  // What the app asked for (the HTTP library may itself retry a request whose reused connection
  // died, so the shop can count more than the app sent).
  std::map<std::string, int> requests;
  t.p().http.setRequestObserver([&](const std::string& url) { ++requests[url]; });
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  auto asked = [&](const std::string& path) { return requests[shop.origin() + path]; };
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
  // Only the first item's pictures arrive; every other request fails and stores nothing, so a
  // picture left at another position could only be the earlier listing's.
  shop::SampleShop shop;
  for (int k = 2; k <= shop.itemCount(); ++k)
    for (const char* kind : {"background", "featured"})
      shop.setPictureFault("/images/" + std::to_string(k) + "/" + kind + ".png",
                           shop::PictureFault::NotFound);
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
  shop.clearFaults();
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

// The wait before each retry of a failing tile picture, by failures in a row and the jitter's draw.
TEST(ImageCacheRetries, WaitsStartAtOnceThenDoubleUpToTheirCeiling) {
  struct Row {
    int failures;
    int64_t least, most;  // for a draw of 0 and one just under 1
  } rows[] = {
      {1, 0, 0},        {2, 125, 250},     {3, 250, 500},      {4, 500, 1000},
      {8, 8000, 16000}, {9, 15000, 30000}, {10, 15000, 30000}, {1000, 15000, 30000},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(retryWaitMs(row.failures, 0), row.least) << row.failures;
    EXPECT_NEAR(retryWaitMs(row.failures, 0.9999), row.most, 2) << row.failures;
  }
}

// When the app asks for a picture and when it learns that the request failed, by the manual
// clock. Both are stamped as they happen on the event thread, so a wait is measured from the
// failure however long the request took: the clock may move while one is in flight (the listing
// can arrive, and tiles be asked for, in the middle of the entrance's frames on any machine).
struct AskLog {
  test::TestApp& t;
  std::string url;
  std::vector<int64_t> asked, failed;
  AskLog(test::TestApp& app, std::string address) : t(app), url(std::move(address)) {
    t.p().http.setRequestObserver([this](const std::string& u) {
      if (u == url) asked.push_back(now());
    });
    // Printed once for each failed tile download; only this tile fails.
    t.log().onLine = [this](const std::string& line) {
      if (line == std::string(138, 'A')) failed.push_back(now());
    };
  }
  ~AskLog() {
    t.p().http.setRequestObserver(nullptr);
    t.log().onLine = nullptr;
  }
  int64_t now() const { return t.host().manualClock()->nowMs(); }
  // Moves the manual clock on by `ms` in steps of `step`, letting each request end before the next.
  void run(int64_t ms, int64_t step) {
    for (int64_t moved = 0; moved < ms; moved += step) {
      ASSERT_TRUE(t.waitFor([&] { return t.p().http.inFlight() == 0; }));
      t.advance(step);
    }
  }
};

// A tile picture whose host keeps failing is asked for again at once, then after waits that grow
// to about 30 s, each attempt with its log lines and the retry text; once the host recovers the
// tile gets its picture within one such wait.
TEST(ImageCacheRetries, AFailingTilePictureIsAskedForAtAPaceThatSlowsDown) {
  shop::SampleShop shop;
  shop.setPictureFault("/images/2/background.png", shop::PictureFault::NotFound);
  TestApp t({.sharedShop = &shop});
  AskLog asks(t, shop.origin() + "/images/2/background.png");
  t.toDashboard();
  asks.run(60000, 50);
  ASSERT_GE(asks.asked.size(), 3u);
  ASSERT_GE(asks.failed.size(), asks.asked.size() - 1);
  EXPECT_EQ(asks.asked[1], asks.failed[0]) << "the first retry goes at once";
  // Waits after failures 2, 3, ... in a row: [step/2, step], steps 250, 500, ... 30000, give or
  // take the test's step of the clock.
  int64_t step = 250;
  for (size_t k = 2; k < asks.asked.size(); ++k, step = std::min<int64_t>(step * 2, 30000)) {
    const int64_t wait = asks.asked[k] - asks.failed[k - 1];
    EXPECT_GE(wait, step / 2 - 50) << "retry " << k;
    EXPECT_LE(wait, step + 50) << "retry " << k;
  }
  // 0, 0, 250, 500, 1 s, 2 s, 4 s, 8 s, 16 s and one or two of 30 s at the most.
  EXPECT_LE(asks.asked.size(), 12u);
  const int failures = static_cast<int>(asks.asked.size());
  EXPECT_EQ(t.log().count(std::string(138, 'A')), failures);
  auto* status = dynamic_cast<Text*>(t.find("statusText2"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), "Retryng...\nCheck your internet connection");

  // Within one wait of the ceiling, or two if the first request after the recovery is lost too
  // (on a loaded machine the shop may drop an idle connection just as it is reused).
  shop.clearFaults();
  EXPECT_TRUE(t.advanceUntil([&] { return t.find("shopItem2") != nullptr; }, 2 * 30000 + 500, 100))
      << "scene " << t.p().scenes.currentName() << ", overlay "
      << (t.p().scenes.overlay() ? t.p().scenes.overlay()->name() : "none") << ", stored "
      << t.log().contains("event.response.fullPath: \t" + t.tempDir() + "/" +
                          ImageCache::tileFile(2));
  EXPECT_TRUE(slurp(fs::path(t.tempDir()) / ImageCache::tileFile(2)) ==
              shop.pictureBody(2, "background"));
}

TEST(ImageCacheRetries, APictureThatFailsThreeTimesStillArrivesWithinSeconds) {
  shop::SampleShop shop;
  shop.setPictureFault("/images/2/background.png", shop::PictureFault::FailFirst, 3);
  TestApp t({.sharedShop = &shop});
  int asked = 0;
  t.p().http.setRequestObserver(
      [&](const std::string& url) { asked += url == shop.origin() + "/images/2/background.png"; });
  t.toDashboard();
  // At once, then within 250 ms, then within 500 ms (then within 1 s, should one more request be
  // lost on a loaded machine).
  EXPECT_TRUE(t.advanceUntil([&] { return t.find("shopItem2") != nullptr; }, 1750, 25));
  // The HTTP library may itself retry a request whose reused connection died, taking up one of
  // the shop's failures, so the app can see fewer than three.
  EXPECT_GE(asked, 2);
  EXPECT_EQ(t.log().count(std::string(138, 'A')), asked - 1);
}

// A tile builder that only counts what the cache asks of it.
struct CountingTiles final : TileBuilder {
  int statusTexts = 0, placed = 0;
  void resetTiles() override {}
  void buildCachedTile(int, const std::string&) override {}
  void makeSlot(int) override {}
  void addSpacer(int) override {}
  void placeDownloaded(int, const std::string&, int, int) override { ++placed; }
  void setStatusText(int, const std::string&) override { ++statusTexts; }
};

// A cache that goes while a retry waits, or while a request is in flight, leaves nothing behind
// that calls it later.
TEST(ImageCacheRetries, NothingOfACacheThatIsGoneRunsLater) {
  shop::SampleShop shop;
  shop.setPictureFault("/images/3/background.png", shop::PictureFault::NotFound);
  TestApp t({.sharedShop = &shop});
  t.toDashboard();
  AppContext ctx{t.p(), t.state()};
  CountingTiles tiles;
  {
    ImageCache cache(ctx, tiles);
    cache.getItems(3);
    // The first failure asks again at once; the second leaves a retry waiting.
    ASSERT_TRUE(t.waitFor([&] { return tiles.statusTexts == 2; }));
  }
  {
    ImageCache cache(ctx, tiles);
    cache.getItems(3);
  }
  EXPECT_TRUE(t.advanceUntil([] { return false; }, 2000, 100) == false);
  EXPECT_EQ(tiles.statusTexts, 2);
  EXPECT_EQ(tiles.placed, 0);
}

}  // namespace
}  // namespace drn

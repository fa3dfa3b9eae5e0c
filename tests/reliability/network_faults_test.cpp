// The listing and the pictures over a network that refuses, drops, stalls or answers wrongly.
#include <gtest/gtest.h>

#include <chrono>

#include "app/app.h"
#include "app/host_options.h"
#include "platform/display/display.h"
#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "platform/prefs/prefs.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"
#include "tests/reliability/reliability_helpers.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using shop::ListingFault;
using shop::PictureFault;
using shop::SampleShop;
using test::TestApp;
using test::TestAppOptions;

TEST(ListingFaults, RefusedDroppedMidBodyOrAnsweredWithAnErrorPageEndInTheAlert) {
  test::LoopbackServer halfBody([](httplib::Server& s) {
    s.Get("/api/shop/", [](const httplib::Request&, httplib::Response& res) {
      auto body = std::make_shared<std::string>(R"({"data":[{"item":{"name":"cut short here)");
      res.set_content_provider(body->size() * 4, "application/json",
                               [body](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write(body->data(), body->size());
                                 return false;  // the connection closes short of its length
                               });
    });
  });
  const int refusedPort = test::closedPort();
  struct Case {
    const char* label;
    std::function<void(Settings&)> origin;
    std::function<void(SampleShop&)> fault;
    bool decodedAsBody;  // the error arrives as a response, and is refused as a listing
  } cases[] = {
      {"connection refused",
       [&](Settings& s) { s.shopOrigin = "https://127.0.0.1:" + std::to_string(refusedPort); },
       {},
       false},
      {"closed mid-body", [&](Settings& s) { s.shopOrigin = halfBody.origin(); }, {}, false},
      {"500 with an HTML page",
       {},
       [](SampleShop& shop) { shop.setListingFault(ListingFault::HttpStatus, 500); },
       true},
      {"200 with a body that is not JSON",
       {},
       [](SampleShop& shop) { shop.setListingFault(ListingFault::NotJson); },
       true},
  };
  for (const auto& c : cases) {
    TestApp t({.editSettings = c.origin});
    if (c.fault) c.fault(t.shop());
    t.toDashboard();
    EXPECT_EQ(t.log().count("Error!"), c.decodedAsBody ? 0 : 1) << c.label;
    EXPECT_EQ(t.log().contains("Listing error: the response is not JSON"), c.decodedAsBody)
        << c.label;
    test::expectListingAlertOnly(t, c.label);
  }
}

TEST(ListingFaults, ListingAnsweredAfterALongDelayIsWaitedForAndUsed) {
  TestApp t;
  t.shop().setListingDelayMs(3000);
  const auto started = std::chrono::steady_clock::now();
  t.toDashboard();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
  EXPECT_TRUE(t.p().native.alerts().empty());
  ASSERT_TRUE(t.waitForTiles());
  EXPECT_NE(t.find("shopItem" + std::to_string(t.shop().itemCount())), nullptr);
}

// A listing that never answers ends with the connection alert once the client's stall time-out
// runs out: the app does not hang on it. The time-out is shortened from its 30 s for the test.
TEST(ListingFaults, ListingThatNeverAnswersEndsInTheAlertAfterTheStallTimeOut) {
  SampleShop shop;
  shop.setListingFault(ListingFault::Hang);
  const std::string dir = test::makeTempDir("hang");
  HostOptions ho = appHostOptions();
  ho.headless = true;
  ho.resourcesDir = DRN_RESOURCES_DIR;
  ho.dataDir = dir;
  ho.caFile = shop.caFile();
  ho.manualClock = true;
  ho.utcStartMs = 1766491200000;
  ho.makeAds = [] { return std::make_unique<FakeAds>(); };
  ho.httpStallTimeoutMs = 1000;
  Host host(ho);
  Platform& p = host.platform();
  p.native.log().setEcho(false);
  p.prefs.set("app", "myString", "true");
  Settings s;
  s.shopOrigin = shop.origin();
  s.shopToken = shop.token();
  s.privacyUrl = shop.origin() + "/p/politica-de-privacidad.html";
  s.fanPolicyUrl = shop.origin() + "/site/en-US/fan-art-policy";
  s.adKey = std::string(48, 'a');
  s.caFile = shop.caFile();
  App app(p, s);
  app.main();
  host.advance(3100);
  ASSERT_EQ(p.scenes.currentName(), "mainStore");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(host.pumpUntil([&] { return p.native.alertOpen(); }, 10000));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  EXPECT_EQ(p.native.log().count("Error!"), 1);
  EXPECT_EQ(p.http.inFlight(), 0);
  EXPECT_EQ(app.state().cata, nullptr);
}

// Each picture fault on every picture at once: the tiles keep retrying while it lasts (bounded
// here by time), each gets its own picture once it is cleared, and no broken or foreign file is
// left for a later launch to build from.
TEST(PictureFaults, EveryTileRetriesThroughTheFaultAndEndsWithItsOwnPicture) {
  struct Case {
    const char* label;
    PictureFault fault;
    int count;
  } cases[] = {
      {"lost connection on the first 3 requests", PictureFault::FailFirst, 3},
      {"truncated body", PictureFault::Truncated, 1},
      {"404", PictureFault::NotFound, 1},
      {"200 with bytes that are not a picture", PictureFault::NotPicture, 1},
      {"PNG header claiming 100000 x 100000", PictureFault::Oversized, 1},
  };
  for (const auto& c : cases) {
    SampleShop shop;
    shop.setPictureFault(shop::kAllPictures, c.fault, c.count);
    std::string dir;
    {
      TestApp t({.sharedShop = &shop});
      dir = t.dataDir();
      t.toDashboard();
      const int n = shop.itemCount();
      if (c.fault != PictureFault::FailFirst) {
        // The fault lasts: let every tile fail and ask again (bounded in time).
        auto requestedTwice = [&] {
          for (int k = 1; k <= n; ++k)
            if (shop.requestCount("/images/" + std::to_string(k) + "/background.png") < 2)
              return false;
          return true;
        };
        EXPECT_TRUE(t.waitFor(requestedTwice, 15000)) << c.label;
        for (int k = 1; k <= n; ++k) {
          auto* status = dynamic_cast<Text*>(t.find("statusText" + std::to_string(k)));
          ASSERT_NE(status, nullptr) << c.label;
          EXPECT_EQ(status->text(), "Retryng...\nCheck your internet connection") << c.label;
          EXPECT_EQ(t.find("shopItem" + std::to_string(k)), nullptr) << c.label << ", tile " << k;
        }
        shop.clearFaults();
      }
      ASSERT_TRUE(t.waitForTiles()) << c.label;
      for (int k = 1; k <= n; ++k) {
        auto* picture = dynamic_cast<Image*>(t.find("shopItem" + std::to_string(k)));
        ASSERT_NE(picture, nullptr) << c.label << ", tile " << k;
        EXPECT_TRUE(test::tilePictureSound(*picture, t.p().display.metrics()))
            << c.label << ", tile " << k;
        EXPECT_TRUE(test::slurp(test::fs::path(t.tempDir()) / ImageCache::tileFile(k)) ==
                    shop.pictureBody(k, "background"))
            << c.label << ", tile " << k;
      }
      EXPECT_TRUE(t.p().native.alerts().empty()) << c.label;
    }
    // A later launch with the same shop and data: whatever it builds from is whole.
    TestApp again({.dataDir = dir, .sharedShop = &shop});
    EXPECT_EQ(test::brokenCachedPictures(again.tempDir(), shop), std::vector<std::string>{})
        << c.label;
    again.toDashboard();
    ASSERT_TRUE(again.waitForTiles()) << c.label;
    for (int k = 1; k <= shop.itemCount(); ++k) {
      auto* picture = dynamic_cast<Image*>(again.find("shopItem" + std::to_string(k)));
      ASSERT_NE(picture, nullptr) << c.label;
      EXPECT_TRUE(test::tilePictureSound(*picture, again.p().display.metrics()))
          << c.label << ", tile " << k;
    }
  }
}

// A cached tile picture that exists but does not decode: its tile keeps its placeholder and
// text, the rest of the list builds, and opening that item does not bring the app down.
TEST(PictureFaults, CachedPictureThatDoesNotDecodeLeavesItsPlaceholder) {
  SampleShop shop;
  const std::string whole = shop.pictureBody(1, "background");
  struct Case {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"an HTML page", "<html><body>Not found</body></html>"},
      {"the first half of a PNG", whole.substr(0, whole.size() / 2)},
      {"an empty file", ""},
  };
  for (const auto& c : cases) {
    TestApp t({.sharedShop = &shop});
    test::spit(test::fs::path(t.documentsDir()) / "urlToCompare.txt",
               shop.origin() + "/images/1/background.png");
    for (int k = 1; k <= shop.itemCount(); ++k)
      test::spit(test::fs::path(t.tempDir()) / ImageCache::tileFile(k),
                 k == 1 ? c.bytes : shop.pictureBody(k, "background"));
    t.toDashboard();
    ASSERT_TRUE(t.log().contains("Es igual, no descargar nada")) << c.label;
    ASSERT_TRUE(t.waitForTiles()) << c.label;
    auto* broken = dynamic_cast<Image*>(t.find("shopItem1"));
    ASSERT_NE(broken, nullptr) << c.label;
    EXPECT_EQ(broken->state(), Image::State::Failed) << c.label;
    EXPECT_NE(t.find("ghostBox1"), nullptr) << c.label;
    EXPECT_NE(t.find("statusText1"), nullptr) << c.label;
    EXPECT_NE(t.find("name1"), nullptr) << c.label;
    EXPECT_EQ(dynamic_cast<Image*>(t.find("shopItem2"))->state(), Image::State::Ready) << c.label;

    auto box = t.find("ghostBox1")->contentBounds();
    t.tap(box.x + box.w / 2, std::max(box.y, 0.0f) + 40);
    t.advance(300);
    ASSERT_NE(t.p().scenes.overlay(), nullptr) << c.label;
    EXPECT_EQ(t.p().scenes.overlay()->name(), "itemOverlay") << c.label;
    t.waitFor([&] { return t.p().display.pendingWork() == 0; }, 5000);
    auto close = t.find("buttonBack")->contentBounds();
    t.tap(close.x + close.w / 2, close.y + close.h / 2);
    t.advance(300);
    EXPECT_EQ(t.p().scenes.overlay(), nullptr) << c.label;
  }
}

// Through the whole app: a tile picture whose first transfer breaks off halfway is asked for
// again by the cache's retry, which goes on from the stored half; the tile gets its own
// picture, and the stored half's name is gone from the temporary directory.
TEST(PictureFaults, ATilePictureCutOffHalfwayIsResumedByItsRetry) {
  SampleShop shop;
  const std::string path = "/images/3/background.png";
  shop.setPictureFault(path, PictureFault::CutShort, 1);
  TestApp t({.sharedShop = &shop});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  EXPECT_EQ(test::slurp(test::fs::path(t.tempDir()) / ImageCache::tileFile(3)),
            shop.pictureBody(3, "background"));
  std::vector<shop::RecordedRequest> asked;
  for (const auto& r : shop.requests())
    if (r.path == path) asked.push_back(r);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].header("Range"),
            "bytes=" + std::to_string(shop.pictureBody(3, "background").size() / 2) + "-");
  for (const auto& entry : test::fs::directory_iterator(t.tempDir()))
    EXPECT_FALSE(isPartialDownloadName(entry.path().filename())) << entry.path();
}

}  // namespace
}  // namespace drn

// A shop that answers with more than any listing or picture holds, too slowly to ever finish, or
// by sending the app elsewhere in the clear; and transfers enough to exhaust the open files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "platform/scene/scene_manager.h"
#include "shop/image_cache.h"
#include "shop/listing_client.h"
#include "shop/response_dump.h"
#include "tests/reliability/reliability_helpers.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using shop::ListingFault;
using shop::PictureFault;
using shop::SampleShop;
using test::TestApp;

// A listing body past its bound is cut off as it arrives and refused as a listing; one that
// trickles in is ended by the deadline; a redirect to cleartext is not followed. Each ends in the
// connection alert, and the token never leaves over a plain connection.
TEST(HostileListing, OversizedTricklingOrRedirectedToCleartextEndsInTheAlert) {
  test::SilentListener cleartext;
  struct Case {
    const char* label;
    std::function<void(SampleShop&)> fault;
    const char* logLine;
    long deadlineMs;  // the client's, short only where the test waits for it
  } cases[] = {
      {"a body 1 MB past the bound",
       [](SampleShop& s) {
         s.setListingFault(ListingFault::Bloated);
         s.setBloatedBodyBytes(kListingBodyLimitBytes + (1 << 20));
       },
       "Listing error: the body is larger than 33554432 bytes", 300000},
      {"8 bytes every 50 ms, without end",
       [](SampleShop& s) {
         s.setListingFault(ListingFault::Drip);
         s.setDripIntervalMs(50);
       },
       "Error!", 1500},
      {"redirected to http",
       [&](SampleShop& s) {
         s.setListingFault(ListingFault::Redirect);
         s.setListingRedirect("http://127.0.0.1:" + std::to_string(cleartext.port()) +
                              "/api/shop/?lang={{lang}}");
       },
       "Error!", 300000},
  };
  for (const auto& c : cases) {
    TestApp t({.httpDeadlineMs = c.deadlineMs});
    c.fault(t.shop());
    t.toDashboard();
    ASSERT_TRUE(t.waitFor([&] { return t.p().native.alertOpen(); }, 20000)) << c.label;
    EXPECT_EQ(t.log().count(c.logLine), 1) << c.label;
    test::expectListingAlertOnly(t, c.label);
  }
  EXPECT_FALSE(cleartext.wasConnected());
}

// Records nested under long keys: each level of the dump is indented by every key above it. The
// dump stops at its bound with one line that says so, and the listing is used all the same.
TEST(HostileListing, DumpOfDeeplyIndentedRecordsStopsAtItsBound) {
  TestApp t;
  const std::string key(1000, 'k');
  std::string nested;
  for (int k = 0; k < 1000; ++k) nested += "{\"" + key + "\":";
  nested += "1" + std::string(1000, '}');
  t.shop().setListingOverride(
      R"({"deep":)" + nested +
      R"(,"data":[{"item":{"name":"One","images":{"background":"{{origin}}/images/1/background.png"}},"store":{"cost":5}}]})");
  size_t bytes = 0;
  t.log().onLine = [&](const std::string& line) { bytes += line.size(); };
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  EXPECT_EQ(t.log().count("... the rest of the response is left out of this dump (more than " +
                          std::to_string(kDumpLimitBytes) + " bytes)"),
            1);
  EXPECT_LT(bytes, kDumpLimitBytes + (1 << 20));
  EXPECT_NE(t.find("shopItem1"), nullptr);
}

// A picture body past its bound fails as a download: the transfer ends there, nothing of it is
// kept, and the tile asks again and gets its picture.
TEST(HostilePictures, OversizedPictureFailsAsADownloadAndTheTileTriesAgain) {
  SampleShop shop;
  shop.setBloatedBodyBytes(ImageCache::kPictureBodyLimitBytes + (1 << 20));
  shop.setPictureFault("/images/1/background.png", PictureFault::Bloated, 1);
  shop.setPictureFault("/images/1/featured.png", PictureFault::Bloated, 1);
  TestApp t({.sharedShop = &shop});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  EXPECT_TRUE(t.waitFor([&] { return t.p().http.inFlight() == 0; }, 10000));
  EXPECT_EQ(t.log().count("Network error - download failed"), 2);
  EXPECT_EQ(shop.requestCount("/images/1/background.png"), 2);
  EXPECT_EQ(shop.requestCount("/images/1/featured.png"), 1) << "a featured picture is not retried";
  EXPECT_TRUE(test::slurp(test::fs::path(t.tempDir()) / ImageCache::tileFile(1)) ==
              shop.pictureBody(1, "background"));
  EXPECT_FALSE(test::fs::exists(test::fs::path(t.tempDir()) / ImageCache::featuredFile(1)));
  for (const auto& entry : test::fs::directory_iterator(t.tempDir()))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

// Three hundred items under an open-files limit that leaves room for a few hundred more: the
// transfers beyond the in-flight bound wait their turn instead of each opening a connection and a
// file at once, so none fails for want of a descriptor.
TEST(HostilePictures, ManyItemsDownloadWithinTheOpenFilesLimit) {
  SampleShop shop;
  constexpr int kItems = 300;
  std::string body = R"({"data":[)";
  for (int k = 1; k <= kItems; ++k) {
    if (k > 1) body += ',';
    body += R"({"item":{"name":"I)" + std::to_string(k) +
            R"(","images":{"background":"{{origin}}/images/)" +
            std::to_string((k - 1) % shop.itemCount() + 1) +
            R"(/background.png"}},"store":{"cost":1}})";
  }
  shop.setListingOverride(body + "]}");
  // Lowered before the app starts, as a process's limit is: the client sizes its bound from it.
  // The shop's end of every connection is in this process too.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  lowered.rlim_cur = static_cast<rlim_t>(test::openFileDescriptors() + 400);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  TestApp t({.sharedShop = &shop});
  t.toDashboard();
  const bool built = t.waitForTiles(60000);
  ::setrlimit(RLIMIT_NOFILE, &before);
  ASSERT_TRUE(built);
  EXPECT_EQ(t.log().count("Network error - download failed"), 0);
  EXPECT_NE(t.find("shopItem" + std::to_string(kItems)), nullptr);
}

}  // namespace
}  // namespace drn

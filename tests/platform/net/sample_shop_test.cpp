// The sample shop as the app and the tests see it: its listing, pictures, control endpoint and
// fixture folder, fetched through the HTTP client over loopback HTTPS.
#include "tools/sample-shop/sample_shop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"

namespace drn {
namespace {

namespace fs = std::filesystem;

// Matches may overlap, since each search starts one character past the last hit: "aa" is counted
// twice in "aaa". An empty part is counted size() + 1 times.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Width and height from a PNG's IHDR chunk.
std::pair<uint32_t, uint32_t> pngSize(const std::string& png) {
  // The 8 signature bytes, the chunk's length and type of 4 each and the two 4-byte sides make 24.
  // Anything shorter or not a PNG gives 0 x 0, which no test here expects.
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  // PNG numbers are big-endian: 00 00 02 00 is 2 << 8, or 512. Each byte goes through uint8_t
  // first, because a signed char of 0x80 or more would spread its sign over the higher bytes.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
  };
  return {u32(16), u32(20)};
}

// gtest builds a new fixture for each test, so faults switched on and requests counted in one test
// do not reach the next.
class SampleShopTest : public ::testing::Test {
 protected:
  explicit SampleShopTest(shop::SampleShopOptions options = {}) : shop(std::move(options)) {}

  // Makes the asynchronous client look blocking: the loop is turned here until the callback has
  // filled in the response or 15 seconds have passed.
  HttpResponse fetch(const std::string& pathAndQuery, bool withToken = true) {
    std::optional<HttpResponse> response;
    Headers headers;
    if (withToken) headers.emplace_back("Authorization", shop.token());
    client.get(shop.origin() + pathAndQuery, headers, [&](const HttpResponse& r) { response = r; });
    const int64_t end = clock.nowMs() + 15000;
    while (!response && clock.nowMs() < end) {
      loop.runOnce();
      loop.waitForWork(10);
    }
    // A fatal assertion needs a void function, so the failure is recorded and an error response
    // made up; callers can then read the result without a check of their own.
    if (!response) {
      ADD_FAILURE() << "no answer for " << pathAndQuery;
      response.emplace().isError = true;
    }
    return *response;
  }

  // The order of these members matters: the loop needs the clock, and the client needs the loop
  // and the shop's CA file. Each is built before its user and destroyed after it.
  RealClock clock;
  EventLoop loop{clock};
  shop::SampleShop shop;
  HttpClient client{loop, HttpClientOptions{shop.caFile()}};
};

// The shop wants the placeholder {{lang}} itself, plain or percent-encoded; a real language such
// as en gets 400 even with the token.
TEST_F(SampleShopTest, ListingNeedsTheTokenAndHasTheSampleItems) {
  EXPECT_EQ(fetch("/api/shop/?lang={{lang}}", false).status, 401);
  EXPECT_EQ(fetch("/api/shop/?lang=en").status, 400);

  HttpResponse listing = fetch("/api/shop/?lang=%7B%7Blang%7D%7D");
  ASSERT_EQ(listing.status, 200);
  EXPECT_EQ(listing.body, shop.listingBody());
  EXPECT_EQ(listing.body.rfind("{\"status\":200,\"data\":[", 0), 0u);
  EXPECT_EQ(occurrences(listing.body, "\"mainId\""), 24u);
  EXPECT_EQ(occurrences(listing.body, "\"fbackground\":null"), 8u);
  EXPECT_EQ(occurrences(listing.body, "\"cost\":\"1,500\""), 1u);
  EXPECT_NE(listing.body.find("\"background\":\"" + shop.origin() + "/images/1/background.png\""),
            std::string::npos);
  // The raw target is kept as it arrived.
  EXPECT_EQ(shop.requests().back().target, "/api/shop/?lang=%7B%7Blang%7D%7D");
}

TEST_F(SampleShopTest, PicturesAreDistinctPngsOfTheirKindsSize) {
  std::set<std::string> seen;
  for (int item : {1, 2, 4, 23}) {
    HttpResponse tile = fetch("/images/" + std::to_string(item) + "/background.png", false);
    HttpResponse featured = fetch("/images/" + std::to_string(item) + "/featured.png", false);
    EXPECT_EQ(pngSize(tile.body), std::make_pair(512u, 512u)) << item;
    EXPECT_EQ(pngSize(featured.body), std::make_pair(1024u, 1024u)) << item;
    EXPECT_EQ(tile.body, shop.pictureBody(item, "background"));
    seen.insert(tile.body);
    seen.insert(featured.body);
  }
  // Four items with two pictures each make 8; any two alike would leave the set smaller.
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(fetch("/images/25/background.png", false).status, 404);
  EXPECT_EQ(fetch("/images/3/featured.png", false).status, 404) << "item 3 has no featured picture";
  EXPECT_EQ(fetch("/p/politica-de-privacidad.html", false).status, 200);
  EXPECT_EQ(fetch("/site/en-US/fan-art-policy", false).status, 200);
}

TEST_F(SampleShopTest, ControlEndpointSwitchesFaultsForHoldersOfTheToken) {
  // The answer lands in a throwaway directory; only its status matters.
  std::string answers = (fs::temp_directory_path() / "drn-control-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so answers holds the real path from here
  // on.
  ASSERT_NE(mkdtemp(answers.data()), nullptr);
  auto control = [&](const std::string& query, bool withToken = true) {
    std::optional<long> status;
    Headers headers{{"Content-Length", "0"}};
    if (withToken) headers.emplace_back("Authorization", shop.token());
    client.download(shop.origin() + "/control?" + query, "POST", headers, "answer.txt", answers,
                    [&](const DownloadResult& r) { status = r.status; });
    const int64_t end = clock.nowMs() + 15000;
    while (!status && clock.nowMs() < end) {
      loop.runOnce();
      loop.waitForWork(10);
    }
    // No answer in time gives -1, which equals no HTTP status, so the caller's expectation fails.
    return status.value_or(-1);
  };
  EXPECT_EQ(control("listing=status&status=503", false), 401);
  // The refused request must have changed nothing: the listing still answers normally.
  EXPECT_EQ(fetch("/api/shop/?lang={{lang}}").status, 200);

  EXPECT_EQ(control("listing=status&status=503"), 200);
  EXPECT_EQ(fetch("/api/shop/?lang={{lang}}").status, 503);

  // The star covers every picture path, and count=2 lets the fault run out: two fetches fail and
  // the third gets the picture.
  EXPECT_EQ(control("reset=1&picture=*&pictureFault=fail&count=2"), 200);
  EXPECT_TRUE(fetch("/images/6/background.png").isError);
  EXPECT_TRUE(fetch("/images/6/background.png").isError);
  EXPECT_EQ(fetch("/images/6/background.png").status, 200);

  EXPECT_EQ(control("picture=/images/7/background.png&pictureFault=oversized"), 200);
  EXPECT_EQ(pngSize(fetch("/images/7/background.png").body), std::make_pair(100000u, 100000u));
  // The two failed fetches count as requests too, and the later control call without reset keeps
  // the tally.
  EXPECT_EQ(shop.requestCount("/images/6/background.png"), 3);
  fs::remove_all(answers);
}

class FixtureShopTest : public SampleShopTest {
 protected:
  // Static, as it is used before the base class exists. The process id keeps test processes
  // running side by side apart, and the destructor gets the same path by asking again.
  static fs::path fixturePath() {
    return fs::temp_directory_path() / ("drn-fixture-" + std::to_string(::getpid()));
  }
  static shop::SampleShopOptions withFixture() {
    const fs::path fixture = fixturePath();
    fs::create_directories(fixture);
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the shop is built. The shop puts its own origin in place of {{origin}}.
    std::ofstream(fixture / "listing.json")
        << R"({"data":[{"item":{"images":{"background":"{{origin}}/fixture/one.png"}}}]})";
    std::ofstream(fixture / "one.png") << "picture bytes";
    shop::SampleShopOptions options;
    options.fixtureDir = fixture.string();
    return options;
  }
  FixtureShopTest() : SampleShopTest(withFixture()) {}
  ~FixtureShopTest() override { fs::remove_all(fixturePath()); }
};

TEST_F(FixtureShopTest, ServesTheFixtureListingAndItsFilesOnly) {
  EXPECT_EQ(fetch("/api/shop/?lang={{lang}}").body,
            R"({"data":[{"item":{"images":{"background":")" + shop.origin() +
                R"(/fixture/one.png"}}}]})");
  EXPECT_EQ(fetch("/fixture/one.png").body, "picture bytes");
  EXPECT_EQ(fetch("/fixture/missing.png").status, 404);
  // Decoded, this is ../../etc/passwd, a path that climbs out of the fixture folder; it must look
  // no different from a missing file.
  EXPECT_EQ(fetch("/fixture/..%2F..%2Fetc%2Fpasswd").status, 404);
}

}  // namespace
}  // namespace drn

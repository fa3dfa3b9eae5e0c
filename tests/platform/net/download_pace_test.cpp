// How downloads share the client: a slow one that keeps arriving finishes, stalled ones give
// their slots up and end, the queue has a bound, and one that broke off goes on from what it
// stored. Real loopback HTTPS against the sample
// shop; the time-outs are shortened through the options, and nothing is timed beyond generous
// fail-deadlines.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/resource.h>

#include "platform/net/http_client.h"
#include "platform/net/open_file_limit.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "tests/support/loop_until.h"
#include "tests/support/recording_check.h"
#include "tools/sample-shop/sample_shop.h"

namespace drn {
namespace {

namespace fs = std::filesystem;
using shop::PictureFault;
using shop::SampleShop;
using test::readFile;

constexpr const char* kHealthy = "/images/1/background.png";
constexpr const char* kStalled = "/images/2/background.png";

class DownloadPaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "drn-pace-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    client.reset();
    fs::remove_all(dir);
  }

  HttpClient& makeClient(const std::function<void(HttpClientOptions&)>& edit = {}) {
    HttpClientOptions options;
    options.caFile = shop.caFile();
    options.transferThreads = 2;
    if (edit) edit(options);
    client = std::make_unique<HttpClient>(loop, options);
    return *client;
  }

  // Downloads `path` (made unique by `tag`) into a file of its own; `results` gets its outcome.
  void download(const std::string& path, const std::string& tag,
                std::vector<DownloadResult>& into) {
    client->download(shop.origin() + path + "?" + tag, "GET", {}, tag + ".png", dir.string(),
                     [&into](const DownloadResult& r) { into.push_back(r); });
  }

  bool pumpUntil(const std::function<bool()>& done, int deadlineMs) {
    return test::pumpUntil(loop, clock, done, deadlineMs);
  }

  RealClock clock;
  EventLoop loop{clock};
  SampleShop shop;
  fs::path dir;
  std::unique_ptr<HttpClient> client;
};

// The old way cut every transfer at a fixed deadline, so a picture slower than it never arrived.
// Here the deadline is one second and the picture takes about three: it arrives whole, while a
// body held in memory is still held to the deadline.
TEST_F(DownloadPaceTest, APictureDrippingForLongerThanTheDeadlineArrivesWhole) {
  const std::string body = shop.pictureBody(1, "background");
  shop.setPictureFault(kHealthy, PictureFault::Drip);
  shop.setDripIntervalMs(100);
  shop.setDripBytes(static_cast<int>(body.size() / 30) + 1);
  makeClient([](HttpClientOptions& o) {
    o.deadlineMs = 1000;
    o.stallTimeoutMs = 5000;
  });
  std::vector<DownloadResult> results;
  download(kHealthy, "drip", results);
  ASSERT_TRUE(pumpUntil([&] { return results.size() == 1; }, 30000));
  ASSERT_FALSE(results[0].isError) << results[0].errorMessage;
  EXPECT_EQ(readFile(dir / "drip.png"), body);

  std::optional<HttpResponse> held;
  client->get(shop.origin() + kHealthy, {}, [&](const HttpResponse& r) { held = r; });
  ASSERT_TRUE(pumpUntil([&] { return held.has_value(); }, 30000));
  EXPECT_TRUE(held->isError) << "a body in memory keeps its deadline";
}

// Seventy transfers that never receive a byte are asked for first, thirty healthy ones of the
// same host after them. Each stalled one gives its host slot up once it has been idle, so the
// healthy ones all complete while every stalled one is still waiting for its stall time-out.
TEST_F(DownloadPaceTest, StalledTransfersDoNotDelayHealthyOnesOfTheSameHost) {
  shop.setPictureFault(shop::kAllPictures, PictureFault::Stall, 1000);
  shop.setPictureFault(kHealthy, PictureFault::None);
  makeClient([](HttpClientOptions& o) {
    o.maxPerHost = 8;
    o.idleYieldMs = 200;
    o.stallTimeoutMs = 120000;  // none of them ends during the test
  });
  std::vector<DownloadResult> stalled, healthy;
  for (int k = 0; k < 70; ++k) download(kStalled, "stalled" + std::to_string(k), stalled);
  for (int k = 0; k < 30; ++k) download(kHealthy, "healthy" + std::to_string(k), healthy);
  ASSERT_TRUE(pumpUntil([&] { return healthy.size() == 30; }, 60000))
      << healthy.size() << " healthy transfers completed";
  for (const auto& r : healthy) EXPECT_FALSE(r.isError) << r.errorMessage;
  EXPECT_TRUE(stalled.empty());
  EXPECT_EQ(shop.requestCount(kStalled), 70);
}

// With the client's own bounds (the in-flight bound from the open-file limit), the same burst
// needs no yielding at all; and a stalled transfer ends at its stall time as a failed download
// that leaves no file.
TEST_F(DownloadPaceTest, StalledTransfersEndAsFailedDownloadsAtTheStallTime) {
  shop.setPictureFault(shop::kAllPictures, PictureFault::Stall, 1000);
  shop.setPictureFault(kHealthy, PictureFault::None);
  makeClient([](HttpClientOptions& o) { o.stallTimeoutMs = 1000; });
  ASSERT_GE(client->bounds().inFlight, 100);
  std::vector<DownloadResult> stalled, healthy;
  for (int k = 0; k < 70; ++k) download(kStalled, "stalled" + std::to_string(k), stalled);
  for (int k = 0; k < 30; ++k) download(kHealthy, "healthy" + std::to_string(k), healthy);
  ASSERT_TRUE(pumpUntil([&] { return healthy.size() == 30 && stalled.size() == 70; }, 60000));
  for (const auto& r : healthy) EXPECT_FALSE(r.isError) << r.errorMessage;
  for (const auto& r : stalled) EXPECT_TRUE(r.isError);
  for (int k = 0; k < 70; ++k)
    EXPECT_FALSE(fs::exists(dir / ("stalled" + std::to_string(k) + ".png")));
  EXPECT_EQ(client->inFlight(), 0);
}

// Past the waiting bound a request fails at once, with a message that says why; none is lost:
// every one asked for completes, and the ones that waited are served in turn.
TEST_F(DownloadPaceTest, RequestsPastTheWaitingBoundFailAtOnceAndTheRestAreServed) {
  shop.setPictureFault(kStalled, PictureFault::Stall, 1);
  makeClient([](HttpClientOptions& o) {
    o.maxInFlight = 1;
    o.maxWaiting = 5;
    o.idleYieldMs = 0;
    o.stallTimeoutMs = 1000;
  });
  std::vector<DownloadResult> first, waited, refused;
  download(kStalled, "first", first);
  for (int k = 0; k < 5; ++k) download(kHealthy, "waited" + std::to_string(k), waited);
  for (int k = 0; k < 3; ++k) download(kHealthy, "refused" + std::to_string(k), refused);
  ASSERT_TRUE(pumpUntil([&] { return refused.size() == 3; }, 5000));
  for (const auto& r : refused) {
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.errorMessage, "too many transfers waiting (5): not queued");
  }
  EXPECT_TRUE(waited.empty()) << "the waiting ones start only once the stalled one is done";
  ASSERT_TRUE(pumpUntil([&] { return first.size() == 1 && waited.size() == 5; }, 30000));
  EXPECT_TRUE(first[0].isError);
  for (const auto& r : waited) EXPECT_FALSE(r.isError) << r.errorMessage;
  EXPECT_EQ(shop.requestCount(kHealthy), 5);
}

// A download that broke off after half its body goes on from there at its next attempt: a range
// request guarded by the validator the server gave, and the whole-body check sees the whole
// body. Nothing of the stored part is left once the picture is whole.
TEST_F(DownloadPaceTest, ARetryGoesOnFromWhatTheBrokenOffAttemptStored) {
  const std::string body = shop.pictureBody(1, "background");
  shop.setPictureFault(kHealthy, PictureFault::CutShort, 1);
  makeClient();
  std::vector<DownloadResult> results;
  auto record = std::make_shared<test::CheckRecord>();
  auto fetch = [&] {
    client->download(
        shop.origin() + kHealthy, "GET", {}, "cut.png", dir.string(),
        [&](const DownloadResult& r) { results.push_back(r); }, {}, test::recordingCheck(record));
  };
  fetch();
  ASSERT_TRUE(pumpUntil([&] { return results.size() == 1; }, 30000));
  ASSERT_TRUE(results[0].isError);
  EXPECT_FALSE(fs::exists(dir / "cut.png"));
  fetch();
  ASSERT_TRUE(pumpUntil([&] { return results.size() == 2; }, 30000));
  ASSERT_FALSE(results[1].isError) << results[1].errorMessage;
  EXPECT_EQ(readFile(dir / "cut.png"), body);
  // The stored half was checked once, by the check that read it as it came, which went on with
  // the rest: one check, fed every byte once and in order, one verdict.
  EXPECT_EQ(record->made, 1);
  EXPECT_EQ(record->fed(), body);
  EXPECT_EQ(record->finished, 1);
  const auto requests = shop.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].header("Range"));
  EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(body.size() / 2) + "-");
  ASSERT_TRUE(requests[1].header("If-Range"));
  EXPECT_EQ(requests[1].header("If-Range")->front(), '"') << "the strong ETag, not the date";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Where the stored part cannot be trusted to belong to the same body, the next attempt starts
// over and the picture still arrives whole.
TEST_F(DownloadPaceTest, ARetryStartsOverWhenTheStoredPartCannotBeGoneOnWith) {
  struct Case {
    const char* label;
    PictureFault firstFault;        // how the first attempt breaks off
    std::function<void()> between;  // what changes before the second
    bool asksForARange;             // whether the second attempt offers the stored part
  } cases[] = {
      {"the picture changed: its validator no longer matches", PictureFault::CutShort,
       [&] { shop.setValidatorSalt(7); }, true},
      {"the server gave no validator", PictureFault::Truncated, [] {}, false},
      {"the stored part was removed", PictureFault::CutShort,
       [&] {
         for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
       },
       false},
  };
  for (const auto& c : cases) {
    shop.clearFaults();
    shop.setPictureFault(kHealthy, c.firstFault, 1);
    makeClient();
    const size_t before = shop.requests().size();
    std::vector<DownloadResult> results;
    download(kHealthy, "again", results);
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 1; }, 30000)) << c.label;
    ASSERT_TRUE(results[0].isError) << c.label;
    shop.setPictureFault(kHealthy, PictureFault::None);
    c.between();
    download(kHealthy, "again", results);
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 2; }, 30000)) << c.label;
    ASSERT_FALSE(results[1].isError) << c.label << ": " << results[1].errorMessage;
    EXPECT_EQ(readFile(dir / "again.png"), shop.pictureBody(1, "background")) << c.label;
    const auto requests = shop.requests();
    ASSERT_EQ(requests.size(), before + 2) << c.label;
    EXPECT_EQ(requests.back().header("Range").has_value(), c.asksForARange) << c.label;
    client.reset();
    fs::remove(dir / "again.png");
  }
}

// The in-flight bound is what the process's open-file limit leaves room for, six files a
// transfer (its socket and file, and twice as much again for the rest of the app); the limit is
// raised to the hard one at start, and the bound follows it.
TEST_F(DownloadPaceTest, TheInFlightBoundFollowsTheRaisedOpenFileLimit) {
  struct Case {
    int64_t limit, open;
    int bound;
  } cases[] = {{64, 60, kFewestTransfers},
               {1024, 24, 166},
               {1024, 1004, kFewestTransfers},
               {1 << 20, 100, kMostTransfers}};
  for (const auto& c : cases) EXPECT_EQ(inFlightBoundFor(c.limit, c.open), c.bound) << c.limit;
  EXPECT_GT(openFileCount(), 2) << "at least the standard streams are open";

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int64_t open = openFileCount();
  if (saved.rlim_max < static_cast<rlim_t>(open + 600))
    GTEST_SKIP() << "the hard open-file limit is too low to lower";
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(open + 400);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const int low = makeClient().bounds().inFlight;
  EXPECT_LE(low, 67);
  EXPECT_GE(low, 60);
  EXPECT_EQ(raiseOpenFileLimit(), static_cast<int64_t>(saved.rlim_max));
  EXPECT_EQ(makeClient().bounds().inFlight,
            inFlightBoundFor(static_cast<int64_t>(saved.rlim_max), openFileCount()));
  EXPECT_EQ(makeClient([](HttpClientOptions& o) { o.maxInFlight = 7; }).bounds().inFlight, 7);
  setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace drn

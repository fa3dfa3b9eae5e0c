// The HTTP client against the real sample shop over loopback HTTPS, driven by a real event loop.
#include "platform/net/http_client.h"
#include "tests/support/loopback.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "tools/sample-shop/sample_shop.h"

namespace drn {
namespace {

namespace fs = std::filesystem;
using shop::PictureFault;
using shop::SampleShop;
using test::closedPort;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "drn-net-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<HttpClient> makeClient(bool trustShop = true, long stallTimeoutMs = 30000) {
    HttpClientOptions options;
    if (trustShop) options.caFile = shop.caFile();
    options.stallTimeoutMs = stallTimeoutMs;
    return std::make_unique<HttpClient>(loop, options);
  }

  // Runs the loop until `done` holds; false (the test fails) once the deadline passes.
  bool pumpUntil(const std::function<bool()>& done, int deadlineMs = 15000) {
    const int64_t end = clock.nowMs() + deadlineMs;
    while (!done()) {
      if (clock.nowMs() > end) return false;
      loop.runOnce();
      loop.waitForWork(10);
    }
    return true;
  }

  std::string picturePath(int item, const char* which) {
    return "/images/" + std::to_string(item) + "/" + which + ".png";
  }

  RealClock clock;
  EventLoop loop{clock};
  SampleShop shop;
  fs::path dir;
};

TEST_F(HttpClientTest, GetSendsOnlyTheGivenHeadersAndCompletesOnTheEventThread) {
  auto client = makeClient();
  std::optional<HttpResponse> response;
  std::thread::id completedOn;
  client->get(shop.listingUrl(), {{"Authorization", shop.token()}}, [&](const HttpResponse& r) {
    response = r;
    completedOn = std::this_thread::get_id();
  });
  EXPECT_EQ(client->inFlight(), 1);
  ASSERT_TRUE(pumpUntil([&] { return response.has_value(); }));

  EXPECT_EQ(completedOn, std::this_thread::get_id());
  EXPECT_EQ(client->inFlight(), 0);
  EXPECT_FALSE(response->isError) << response->errorMessage;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, shop.listingBody());
  EXPECT_EQ(client->requested(), std::vector<std::string>{shop.listingUrl()});

  auto requests = shop.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/shop/");
  EXPECT_EQ(requests[0].header("Authorization"), shop.token());
  for (const auto& [name, value] : requests[0].headers)
    EXPECT_TRUE(name == "Authorization" || name == "Host") << "unexpected header " << name;
}

TEST_F(HttpClientTest, HttpErrorStatusIsAResponseNotAFailure) {
  auto client = makeClient();
  std::optional<HttpResponse> response;
  client->get(shop.listingUrl(), {}, [&](const HttpResponse& r) { response = r; });
  ASSERT_TRUE(pumpUntil([&] { return response.has_value(); }));
  EXPECT_FALSE(response->isError);
  EXPECT_EQ(response->status, 401);
  EXPECT_NE(response->body.find("401"), std::string::npos);
}

TEST_F(HttpClientTest, FiftyDownloadsAreInFlightAtOnceAndEachLandsInItsOwnFile) {
  struct Wanted {
    int item;
    const char* which;
    std::string filename;
  };
  std::vector<Wanted> wanted;
  for (int item = 1; item <= 24; ++item) {
    wanted.push_back({item, "background", "imagebackground" + std::to_string(item) + ".png"});
    wanted.push_back({item, "icon", "icon" + std::to_string(item) + ".png"});
  }
  wanted.push_back({1, "featured", "featuredbackground1.png"});
  wanted.push_back({2, "featured", "featuredbackground2.png"});
  ASSERT_EQ(wanted.size(), 50u);

  // Nothing is answered before all fifty requests have arrived, so a client that held some back
  // until others completed would see its first completion only after the shop gave up waiting.
  shop.holdPicturesUntilRequests(static_cast<int>(wanted.size()));
  HttpClientOptions options;
  options.caFile = shop.caFile();
  options.transferThreads = 3;  // in flight at once across every lane
  auto client = std::make_unique<HttpClient>(loop, options);
  std::vector<DownloadResult> results;
  size_t requestsSeenAtFirstCompletion = 0;
  for (const Wanted& w : wanted) {
    client->download(shop.origin() + picturePath(w.item, w.which), "GET", {}, w.filename,
                     dir.string(), [&](const DownloadResult& r) {
                       if (results.empty()) requestsSeenAtFirstCompletion = shop.requests().size();
                       results.push_back(r);
                     });
  }
  EXPECT_EQ(client->inFlight(), 50);
  ASSERT_TRUE(pumpUntil([&] { return results.size() == wanted.size(); }, 30000));
  EXPECT_EQ(client->inFlight(), 0);
  EXPECT_EQ(requestsSeenAtFirstCompletion, wanted.size());

  std::set<std::string> completed;
  for (const DownloadResult& r : results) {
    EXPECT_FALSE(r.isError) << r.errorMessage;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.baseDirectory, dir.string());
    EXPECT_EQ(fs::path(r.fullPath), dir / r.filename);
    completed.insert(r.filename);
  }
  EXPECT_EQ(completed.size(), wanted.size());
  for (const Wanted& w : wanted)
    EXPECT_EQ(readFile(dir / w.filename), shop.pictureBody(w.item, w.which)) << w.filename;
  EXPECT_EQ(filesIn(dir).size(), wanted.size()) << "temporary files left behind";
}

TEST_F(HttpClientTest, TransfersThatCannotCompleteAreFailures) {
  struct Case {
    const char* name;
    std::function<std::string()> url;
    bool trustShop;
    std::function<void(SampleShop&)> fault;
    const char* messagePart;
  };
  auto none = [](SampleShop&) {};
  const Case cases[] = {
      {"closed port", [] { return "https://127.0.0.1:" + std::to_string(closedPort()) + "/"; },
       true, none, ""},
      {"untrusted certificate", [&] { return shop.listingUrl(); }, false, none, ""},
      {"file address", [] { return std::string("file:///etc/passwd"); }, true, none, "scheme"},
      {"connection dropped", [&] { return shop.listingUrl(); }, true,
       [](SampleShop& s) { s.setListingFault(shop::ListingFault::CloseConnection); }, ""},
      {"server stalls", [&] { return shop.listingUrl(); }, true,
       [](SampleShop& s) { s.setListingFault(shop::ListingFault::Hang); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop.clearFaults();
    c.fault(shop);
    auto client = makeClient(c.trustShop, 1000);
    std::optional<HttpResponse> response;
    std::optional<DownloadResult> download;
    client->get(c.url(), {{"Authorization", shop.token()}},
                [&](const HttpResponse& r) { response = r; });
    client->download(c.url(), "GET", {}, "target.png", dir.string(),
                     [&](const DownloadResult& r) { download = r; });
    ASSERT_TRUE(pumpUntil([&] { return response && download; }));
    EXPECT_TRUE(response->isError);
    EXPECT_TRUE(download->isError);
    EXPECT_TRUE(download->fullPath.empty());
    EXPECT_NE(response->errorMessage.find(c.messagePart), std::string::npos)
        << response->errorMessage;
    EXPECT_TRUE(filesIn(dir).empty());
  }
  EXPECT_EQ(shop.requestCount("/etc/passwd"), 0);
}

TEST_F(HttpClientTest, FailedDownloadsLeaveTheEarlierFileAsItWas) {
  struct Case {
    const char* name;
    PictureFault fault;
    bool earlierFile;
    long status;
  };
  const Case cases[] = {
      {"404 without an earlier file", PictureFault::NotFound, false, 404},
      {"404 over an earlier file", PictureFault::NotFound, true, 404},
      {"truncated body over an earlier file", PictureFault::Truncated, true, 200},
      {"connection dropped over an earlier file", PictureFault::FailFirst, true, 0},
  };
  auto client = makeClient();
  const std::string path = picturePath(5, "background");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    if (c.earlierFile) writeFile(dir / "imagebackground5.png", "earlier picture");
    shop.setPictureFault(path, c.fault, 1);
    std::optional<DownloadResult> result;
    client->download(shop.origin() + path, "GET", {}, "imagebackground5.png", dir.string(),
                     [&](const DownloadResult& r) { result = r; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isError);
    EXPECT_EQ(result->status, c.status);
    EXPECT_TRUE(result->fullPath.empty());
    if (c.earlierFile) {
      EXPECT_EQ(filesIn(dir), std::vector<std::string>{"imagebackground5.png"});
      EXPECT_EQ(readFile(dir / "imagebackground5.png"), "earlier picture");
    } else {
      EXPECT_TRUE(filesIn(dir).empty());
    }
  }
  // Once the shop answers again, the same download replaces the earlier file.
  shop.clearFaults();
  std::optional<DownloadResult> result;
  client->download(shop.origin() + path, "GET", {}, "imagebackground5.png", dir.string(),
                   [&](const DownloadResult& r) { result = r; });
  ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(result->isError) << result->errorMessage;
  EXPECT_EQ(readFile(dir / "imagebackground5.png"), shop.pictureBody(5, "background"));
}

TEST_F(HttpClientTest, DestroyingTheClientAbandonsItsTransfers) {
  shop.setListingFault(shop::ListingFault::Hang);
  auto client = makeClient();
  bool delivered = false;
  client->get(shop.listingUrl(), {{"Authorization", shop.token()}},
              [&](const HttpResponse&) { delivered = true; });
  ASSERT_TRUE(pumpUntil([&] { return shop.requestCount("/api/shop/") == 1; }));
  client.reset();
  const int64_t end = clock.nowMs() + 200;
  while (clock.nowMs() < end) {
    loop.runOnce();
    loop.waitForWork(10);
  }
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace drn

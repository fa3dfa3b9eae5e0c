// The HTTP client against the real sample shop over loopback HTTPS, driven by a real event loop.
#include "platform/net/http_client.h"
#include "tests/support/loop_until.h"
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
using test::readFile;

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller starts its download. An existing file of that name is replaced.
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A directory iterator gives names in no set order, so they are sorted to let callers compare
// against a literal list. It also returns names that begin with a dot, so a hidden part file left
// by a download shows up in these checks.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The test's own thread drives the loop, so completions run inside pumpUntil and may write to the
// test's locals without a lock. Each test holds its client as a local, which makes the client go
// before the loop, the shop and the directory it works with.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so it needs a mutable string, and dir
    // can be set only after it has succeeded.
    std::string pattern = (fs::temp_directory_path() / "drn-net-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Without trustShop the client is not told of the shop's own CA file, so its certificate check
  // has nothing to accept the shop by. The default stall time of 30 s is longer than pumpUntil's
  // default 15 s: a transfer that hangs shows up as a failed wait, not as an error result. Tests
  // that expect a stall to end must pass a shorter time.
  std::unique_ptr<HttpClient> makeClient(bool trustShop = true, long stallTimeoutMs = 30000) {
    HttpClientOptions options;
    if (trustShop) options.caFile = shop.caFile();
    options.stallTimeoutMs = stallTimeoutMs;
    return std::make_unique<HttpClient>(loop, options);
  }

  // Runs the loop until `done` holds; false (the test fails) once the deadline passes.
  bool pumpUntil(const std::function<bool()>& done, int deadlineMs = 15000) {
    return test::pumpUntil(loop, clock, done, deadlineMs);
  }

  // Gives the path alone, without the origin, because the same string serves as the key for
  // setPictureFault and is compared with the paths the shop recorded. For item 2 and "icon" it is
  // "/images/2/icon.png".
  std::string picturePath(int item, const char* which) {
    return "/images/" + std::to_string(item) + "/" + which + ".png";
  }

  // The clock must stay declared before the loop, which is built from it: members are constructed
  // in this order and destroyed in reverse.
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
  // The request counts as in flight from the call itself, before the loop has run once.
  EXPECT_EQ(client->inFlight(), 1);
  ASSERT_TRUE(pumpUntil([&] { return response.has_value(); }));

  // pumpUntil runs the loop on this thread, so equal ids mean the completion was delivered through
  // the loop and not called straight from a transfer thread.
  EXPECT_EQ(completedOn, std::this_thread::get_id());
  EXPECT_EQ(client->inFlight(), 0);
  EXPECT_FALSE(response->isError) << response->errorMessage;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, shop.listingBody());
  EXPECT_EQ(client->requestCount(), 1u);

  auto requests = shop.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/shop/");
  EXPECT_EQ(requests[0].header("Authorization"), shop.token());
  // Host is the one header HTTP itself requires. Anything a client library would add by default,
  // such as a user agent or an accept header, fails here.
  for (const auto& [name, value] : requests[0].headers)
    EXPECT_TRUE(name == "Authorization" || name == "Host") << "unexpected header " << name;
}

// No Authorization header is sent, so the shop answers 401. For a get, an answer that arrived
// whole is not an error whatever its status, and its body is kept. A download differs:
// FailedDownloadsLeaveTheEarlierFileAsItWas expects isError for a 404.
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
  // Twenty-four items with two pictures each, and the two featured ones below, make the fifty. All
  // of them go to one directory, so their filenames have to differ.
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
  // Three threads for fifty transfers: each thread has to carry many at once. A client that gave a
  // whole thread to each transfer would never bring the shop more than three requests at a time.
  options.transferThreads = 3;  // in flight at once across every lane
  auto client = std::make_unique<HttpClient>(loop, options);
  std::vector<DownloadResult> results;
  size_t requestsSeenAtFirstCompletion = 0;
  for (const Wanted& w : wanted) {
    client->download(shop.origin() + picturePath(w.item, w.which), "GET", {}, w.filename,
                     dir.string(), [&](const DownloadResult& r) {
                       // The count is taken before push_back, so results is still empty for the
                       // first completion and for no later one.
                       if (results.empty()) requestsSeenAtFirstCompletion = shop.requests().size();
                       results.push_back(r);
                     });
  }
  EXPECT_EQ(client->inFlight(), 50);
  ASSERT_TRUE(pumpUntil([&] { return results.size() == wanted.size(); }, 30000));
  EXPECT_EQ(client->inFlight(), 0);
  EXPECT_EQ(requestsSeenAtFirstCompletion, wanted.size());

  // A set, so that a file reported twice counts once and leaves the total short of fifty.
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

// A first launch asks for two pictures an item at once; a shop of 200 items is 400 of them, to one
// host, and none of them waits for another to end.
TEST_F(HttpClientTest, AFirstLaunchsBurstOfFourHundredPicturesToOneHostIsInFlightAtOnce) {
  constexpr int kBurst = 400;
  shop.holdPicturesUntilRequests(kBurst);
  HttpClientOptions options;
  options.caFile = shop.caFile();
  options.idleYieldMs = 0;  // held transfers never give their slot up: only the bounds count
  auto client = std::make_unique<HttpClient>(loop, options);
  int completed = 0, failed = 0;
  size_t requestsSeenAtFirstCompletion = 0;
  for (int k = 1; k <= kBurst; ++k) {
    // Every request is for the same picture; the query makes the addresses differ and the number
    // in the filename keeps the files apart.
    client->download(shop.origin() + picturePath(1, "icon") + "?k=" + std::to_string(k), "GET", {},
                     "icon" + std::to_string(k) + ".png", dir.string(),
                     [&](const DownloadResult& r) {
                       // The increment comes after the comparison, so only the first completion,
                       // which still sees 0, records how many requests had reached the shop.
                       // Holding back even one of the 400 would leave that number short.
                       if (completed++ == 0) requestsSeenAtFirstCompletion = shop.requests().size();
                       failed += r.isError;
                     });
  }
  ASSERT_TRUE(pumpUntil([&] { return completed == kBurst; }, 60000));
  EXPECT_EQ(requestsSeenAtFirstCompletion, size_t{kBurst});
  EXPECT_EQ(failed, 0);
}

TEST_F(HttpClientTest, TransfersThatCannotCompleteAreFailures) {
  struct Case {
    const char* name;
    // A function rather than a string, so the address is made when the row runs. For the closed
    // port this keeps the time short between finding the port and connecting to it, in which
    // another process could take it.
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
    // The rows share one shop, so a fault set by the row before has to be cleared first.
    shop.clearFaults();
    c.fault(shop);
    // Trust is fixed when a client is made, so each row has its own. The 1 s stall time lets the
    // stalling row end well within pumpUntil's 15 s.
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
  // The file address did not reach the shop as an ordinary request path either.
  EXPECT_EQ(shop.requestCount("/etc/passwd"), 0);
}

TEST_F(HttpClientTest, FailedDownloadsLeaveTheEarlierFileAsItWas) {
  struct Case {
    const char* name;
    PictureFault fault;
    bool earlierFile;
    // The status that had arrived when the transfer failed: a truncated body still came with a
    // 200, while a connection dropped before any answer leaves 0. A failed download can therefore
    // carry status 200, and isError has to be read first.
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
      // One exact list checks both that the earlier file is still there and that no part file is
      // beside it. The truncated row fits because that fault gives no validator, so nothing is
      // stored to go on from; the CutShort fault in download_pace_test.cpp does leave a stored
      // part in the directory.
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

// Bodies past their bound: a chunked one is cut off as it arrives, a declared length before any
// of it is read. The bound comes from the request or from the client, whichever is smaller; the
// download leaves no file behind.
TEST_F(HttpClientTest, BodiesPastTheirBoundAreAbandonedAsTheyArrive) {
  const std::string picture = picturePath(3, "background");
  const int64_t pictureSize = static_cast<int64_t>(shop.pictureBody(3, "background").size());
  struct Case {
    const char* name;
    std::function<void(SampleShop&)> fault;
    // Zero means the client sets no bound, so the request's applies alone. With both set the
    // smaller wins: 256 << 10 is 262144 and 1 << 20 is 1048576, so the second row expects "larger
    // than 262144 bytes" in the message.
    int64_t clientBound;
    int64_t requestBound;
    int64_t expectedBound;
  };
  const Case cases[] = {
      {"endless chunked body, request's bound",
       [](SampleShop& s) {
         s.setListingFault(shop::ListingFault::Bloated);
         s.setPictureFault(shop::kAllPictures, PictureFault::Bloated, 1000);
       },
       0, 1 << 20, 1 << 20},
      {"endless chunked body, client's bound below the request's",
       [](SampleShop& s) {
         s.setListingFault(shop::ListingFault::Bloated);
         s.setPictureFault(shop::kAllPictures, PictureFault::Bloated, 1000);
       },
       256 << 10, 1 << 20, 256 << 10},
      {"declared length past the bound", [](SampleShop&) {}, 0, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop.clearFaults();
    c.fault(shop);
    HttpClientOptions options;
    options.caFile = shop.caFile();
    options.maxBodyBytes = c.clientBound;
    auto client = std::make_unique<HttpClient>(loop, options);
    std::optional<HttpResponse> response;
    std::optional<DownloadResult> download;
    client->get(shop.origin() + picture, {}, [&](const HttpResponse& r) { response = r; },
                {c.requestBound, 0});
    // The second limit is the request's own deadline; zero leaves the client's in force.
    client->download(shop.origin() + picture, "GET", {}, "target.png", dir.string(),
                     [&](const DownloadResult& r) { download = r; }, {c.requestBound, 0});
    ASSERT_TRUE(pumpUntil([&] { return response && download; }));
    const std::string message = "larger than " + std::to_string(c.expectedBound) + " bytes";
    EXPECT_TRUE(response->isError && response->bodyTooLarge);
    EXPECT_NE(response->errorMessage.find(message), std::string::npos) << response->errorMessage;
    // A get may hand over what it had gathered, but never more than the bound, even though the
    // chunked body goes on past it.
    EXPECT_LE(static_cast<int64_t>(response->body.size()), c.expectedBound);
    EXPECT_TRUE(download->isError && download->bodyTooLarge);
    EXPECT_NE(download->errorMessage.find(message), std::string::npos) << download->errorMessage;
    EXPECT_TRUE(filesIn(dir).empty()) << "the partial file is removed";
  }
  // A body exactly at its bound is whole.
  shop.clearFaults();
  auto client = makeClient();
  std::optional<DownloadResult> download;
  // The bound equals the picture's size to the byte, so this fails if the client refuses a body on
  // reaching its bound instead of on passing it.
  client->download(shop.origin() + picture, "GET", {}, "target.png", dir.string(),
                   [&](const DownloadResult& r) { download = r; }, {pictureSize, 0});
  ASSERT_TRUE(pumpUntil([&] { return download.has_value(); }));
  EXPECT_FALSE(download->isError) << download->errorMessage;
  EXPECT_EQ(readFile(dir / "target.png"), shop.pictureBody(3, "background"));
}

// A server that keeps sending a few bytes now and then never trips the stall time-out; the
// overall deadline ends the transfer all the same.
TEST_F(HttpClientTest, DeadlineEndsATransferThatKeepsTrickling) {
  shop.setListingFault(shop::ListingFault::Drip);
  shop.setDripIntervalMs(50);
  HttpClientOptions options;
  options.caFile = shop.caFile();
  // Far beyond the 10 s this test waits, so only the request's own 600 ms can end the first
  // transfer. The second client below is the reverse: 600 ms from its options and none from the
  // request.
  options.deadlineMs = 60000;
  auto client = std::make_unique<HttpClient>(loop, options);
  std::optional<HttpResponse> byRequest, byClient;
  client->get(shop.listingUrl(), {{"Authorization", shop.token()}},
              [&](const HttpResponse& r) { byRequest = r; }, {0, 600});
  options.deadlineMs = 600;
  auto shortClient = std::make_unique<HttpClient>(loop, options);
  shortClient->get(shop.listingUrl(), {{"Authorization", shop.token()}},
                   [&](const HttpResponse& r) { byClient = r; });
  ASSERT_TRUE(pumpUntil([&] { return byRequest && byClient; }, 10000));
  for (const auto& r : {*byRequest, *byClient}) {
    EXPECT_TRUE(r.isError);
    EXPECT_FALSE(r.bodyTooLarge);
    EXPECT_NE(r.errorMessage.find("Timeout"), std::string::npos) << r.errorMessage;
  }
}

// What was asked for over https is never sent on in the clear; a redirect within https is
// followed as before.
TEST_F(HttpClientTest, HttpsIsNeverRedirectedToCleartext) {
  // A real listener, not a closed port: following the redirect would fail in both cases, but only
  // a listener can tell that a connection was made.
  test::SilentListener cleartext;
  struct Case {
    const char* name;
    std::string to;
    bool followed;
  };
  const Case cases[] = {
      {"to http", "http://127.0.0.1:" + std::to_string(cleartext.port()) + "/api/shop/", false},
      {"to HTTP in capitals", "HTTP://127.0.0.1:" + std::to_string(cleartext.port()) + "/api/shop/",
       false},
      {"to https", shop.origin() + picturePath(2, "icon"), true},
  };
  auto client = makeClient();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop.setListingFault(shop::ListingFault::Redirect);
    shop.setListingRedirect(c.to);
    std::optional<HttpResponse> response;
    std::optional<DownloadResult> download;
    client->get(shop.listingUrl(), {{"Authorization", shop.token()}},
                [&](const HttpResponse& r) { response = r; });
    client->download(shop.listingUrl(), "GET", {{"Authorization", shop.token()}}, "target.png",
                     dir.string(), [&](const DownloadResult& r) { download = r; });
    ASSERT_TRUE(pumpUntil([&] { return response && download; }));
    EXPECT_EQ(response->isError, !c.followed) << response->errorMessage;
    EXPECT_EQ(download->isError, !c.followed) << download->errorMessage;
    if (c.followed) {
      EXPECT_EQ(response->body, shop.pictureBody(2, "icon"));
    }
  }
  EXPECT_FALSE(cleartext.wasConnected());
}

// Past the in-flight bound, transfers wait and start in the order they were asked for; each
// download's file is made only once its body starts, so a waiting or unanswered transfer holds
// none.
TEST_F(HttpClientTest, TransfersPastTheInFlightBoundWaitInRequestOrder) {
  // The delay leaves a stretch in which the shop has the first request but has sent no body, which
  // is when the directory is looked at below.
  shop.setPictureDelayMs(150);
  HttpClientOptions options;
  options.caFile = shop.caFile();
  options.maxInFlight = 1;
  // Two threads with a bound of one, so the test fails if the bound is applied to each thread and
  // not to the client as a whole.
  options.transferThreads = 2;
  auto client = std::make_unique<HttpClient>(loop, options);
  std::vector<std::string> paths;
  for (int item = 1; item <= 5; ++item) paths.push_back(picturePath(item, "background"));
  std::vector<size_t> arrivedAtCompletion;
  std::vector<std::string> completed;
  for (const auto& path : paths) {
    // The file is named after the item's directory: "/images/3/background.png" is stored as "3".
    client->download(shop.origin() + path, "GET", {}, fs::path(path).parent_path().filename(),
                     dir.string(), [&, path](const DownloadResult& r) {
                       EXPECT_FALSE(r.isError) << r.errorMessage;
                       arrivedAtCompletion.push_back(shop.requests().size());
                       completed.push_back(path);
                     });
  }
  // Waiting transfers count too: only one may run, yet all five are reported.
  EXPECT_EQ(client->inFlight(), 5);
  ASSERT_TRUE(pumpUntil([&] { return shop.requests().size() == 1; }));
  EXPECT_TRUE(filesIn(dir).empty()) << "no file before the body";
  ASSERT_TRUE(pumpUntil([&] { return completed.size() == paths.size(); }));
  EXPECT_EQ(completed, paths);
  // At completion k, counted from 0, k + 1 transfers have ended, and the next may already have
  // started before this callback ran on the loop. So the first completion may see at most 2
  // requests, the second at most 3.
  for (size_t k = 0; k < arrivedAtCompletion.size(); ++k)
    EXPECT_LE(arrivedAtCompletion[k], k + 2) << "completion " << k + 1;
  std::vector<std::string> arrived;
  for (const auto& r : shop.requests()) arrived.push_back(r.path);
  EXPECT_EQ(arrived, paths);
  EXPECT_EQ(filesIn(dir).size(), paths.size());

  // Transfers still waiting when the client goes are dropped with it.
  bool delivered = false;
  for (int k = 0; k < 3; ++k)
    client->download(shop.origin() + paths[0], "GET", {}, "late.png", dir.string(),
                     [&](const DownloadResult&) { delivered = true; });
  client.reset();
  // Gives a completion that was already queued on the loop its chance to run; it must not call
  // back for a client that is gone.
  loop.runOnce();
  EXPECT_FALSE(delivered);
}

// The client keeps a bounded list of what it asked for, however many requests a run makes.
// The client keeps a count of its requests and nothing of their addresses; a test that needs
// them watches them go by.
TEST_F(HttpClientTest, TheObserverSeesEveryRequestInOrderRefusedOnesIncluded) {
  auto client = makeClient();
  std::vector<std::string> seen;
  // Set before the first get, since the observer sees requests as they are made. The gopher scheme
  // is one the client refuses, so the test needs no server, and the refused requests still count
  // and still complete.
  client->setRequestObserver([&](const std::string& url) { seen.push_back(url); });
  const size_t asked = 74;
  for (size_t k = 0; k < asked; ++k)
    client->get("gopher://127.0.0.1/" + std::to_string(k), {}, [](const HttpResponse&) {});
  ASSERT_TRUE(pumpUntil([&] { return client->inFlight() == 0; }));
  EXPECT_EQ(client->requestCount(), asked);
  ASSERT_EQ(seen.size(), asked);
  EXPECT_EQ(seen.front(), "gopher://127.0.0.1/0");
  EXPECT_EQ(seen.back(), "gopher://127.0.0.1/" + std::to_string(asked - 1));
}

TEST_F(HttpClientTest, DestroyingTheClientAbandonsItsTransfers) {
  shop.setListingFault(shop::ListingFault::Hang);
  auto client = makeClient();
  bool delivered = false;
  client->get(shop.listingUrl(), {{"Authorization", shop.token()}},
              [&](const HttpResponse&) { delivered = true; });
  // Waits until the shop has the request, so the client is destroyed with a transfer truly under
  // way and not one still waiting to start.
  ASSERT_TRUE(pumpUntil([&] { return shop.requestCount("/api/shop/") == 1; }));
  client.reset();
  // The loop outlives the client and keeps running for 200 ms, so a completion that arrives late
  // would be seen here.
  const int64_t end = clock.nowMs() + 200;
  while (clock.nowMs() < end) {
    loop.runOnce();
    loop.waitForWork(10);
  }
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace drn

// A download's check: it sees the whole body before the body takes its final name, on the
// client's own threads, and a refusal leaves no file of that name, nor a hidden part file, behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "tools/sample-shop/sample_shop.h"

namespace drn {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DownloadCheck, OnlyABodyTheCheckAcceptsTakesItsName) {
  std::string pattern = (fs::temp_directory_path() / "drn-check-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  RealClock clock;
  EventLoop loop{clock};
  shop::SampleShop shop;
  HttpClientOptions options;
  options.caFile = shop.caFile();
  HttpClient client(loop, options);
  const std::string url = shop.origin() + "/images/2/background.png";
  const std::string body = shop.pictureBody(2, "background");

  struct Seen {
    std::string path, bytes;
    std::thread::id thread;
    bool targetExisted = false;
  };
  struct Case {
    const char* label;
    bool earlierFile;
    std::string refusal;  // empty: the check accepts
  } cases[] = {
      {"refused, no earlier file", false, "the body is not a picture"},
      {"refused over an earlier file", true, "the body is not a picture"},
      {"accepted over an earlier file", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dir);
    fs::create_directory(dir);
    if (c.earlierFile) std::ofstream(dir / "imagebackground2.png") << "earlier";
    std::mutex mutex;
    Seen seen;
    std::optional<DownloadResult> result;
    client.download(
        url, "GET", {}, "imagebackground2.png", dir.string(),
        [&](const DownloadResult& r) { result = r; }, {},
        [&](const std::string& path) {
          std::lock_guard lock(mutex);
          seen = {path, readFile(path), std::this_thread::get_id(),
                  readFile(dir / "imagebackground2.png") == body};
          return c.refusal;
        });
    const int64_t end = clock.nowMs() + 15000;
    while (!result && clock.nowMs() < end) {
      loop.runOnce();
      loop.waitForWork(10);
    }
    ASSERT_TRUE(result);
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.bytes, body);
    EXPECT_NE(fs::path(seen.path).filename(), "imagebackground2.png");
    EXPECT_EQ(fs::path(seen.path).parent_path(), dir);
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    EXPECT_FALSE(seen.targetExisted);
    if (c.refusal.empty()) {
      EXPECT_FALSE(result->isError) << result->errorMessage;
      EXPECT_EQ(readFile(dir / "imagebackground2.png"), body);
      EXPECT_EQ(filesIn(dir), std::vector<std::string>{"imagebackground2.png"});
    } else {
      EXPECT_TRUE(result->isError);
      EXPECT_EQ(result->status, 200);
      EXPECT_EQ(result->errorMessage, c.refusal);
      EXPECT_TRUE(result->fullPath.empty());
      EXPECT_EQ(filesIn(dir), c.earlierFile ? std::vector<std::string>{"imagebackground2.png"}
                                            : std::vector<std::string>{});
      if (c.earlierFile) {
        EXPECT_EQ(readFile(dir / "imagebackground2.png"), "earlier");
      }
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace drn

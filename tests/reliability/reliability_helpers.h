#pragma once
// What the reliability tests share: reading files back, counting what a running app holds, a port
// nothing listens on, and a small plain-HTTP server of the test's own on loopback.
#include <dirent.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/display/display_object.h"
#include "platform/display/metrics.h"
#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "platform/scene/scene_manager.h"
#include "shop/image_cache.h"
#include "tests/support/loopback.h"
#include "tests/support/test_app.h"
#include "tools/sample-shop/sample_shop.h"

namespace drn::test {

namespace fs = std::filesystem;

// A listing that failed: one alert, no listing kept, no cache decision, nothing asked again, and
// the dashboard still on screen.
inline void expectListingAlertOnly(TestApp& t, const std::string& label) {
  ASSERT_EQ(t.p().native.alerts().size(), 1u) << label;
  EXPECT_EQ(t.p().native.alerts()[0].title, "Check your internet connection") << label;
  EXPECT_EQ(t.state().cata, nullptr) << label;
  EXPECT_FALSE(t.log().contains("Es diferente")) << label;
  t.advance(300);
  EXPECT_EQ(t.p().http.requestCount(), 1u) << label << ": nothing is retried";
  EXPECT_EQ(t.p().http.inFlight(), 0) << label;
  EXPECT_EQ(t.p().scenes.currentName(), "mainStore") << label;
}

// A tile's picture as the display holds it: decoded when it shows, never failed. Pictures far
// from the screen are decoded only once they are scrolled near it.
inline ::testing::AssertionResult tilePictureSound(const Image& picture, const ScreenMetrics& m) {
  const Rect2 box = picture.contentBounds();
  const bool onScreen = box.y < m.originY + m.fullh && box.y + box.h > m.originY;
  if (picture.state() == Image::State::Failed) return ::testing::AssertionFailure() << "failed";
  if (onScreen && picture.state() != Image::State::Ready)
    return ::testing::AssertionFailure() << "on screen and not decoded";
  return ::testing::AssertionSuccess();
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Display objects in the tree under `o`, `o` included.
inline int countObjects(const DisplayObject& o) {
  int n = 1;
  for (const auto& c : o.children()) n += countObjects(*c);
  return n;
}

inline int openFileDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n - 1;  // the listing's own descriptor
}

// Every tile and featured picture in `tmp` whose bytes differ from what `shop` serves for it;
// empty when each one present is whole. Other files (a download's hidden sibling) are not
// pictures of the cache and are left out.
inline std::vector<std::string> brokenCachedPictures(const fs::path& tmp, shop::SampleShop& shop) {
  std::vector<std::string> broken;
  if (!fs::exists(tmp)) return broken;
  for (int n = 1; n <= shop.itemCount(); ++n) {
    for (auto [file, kind] : {std::pair{ImageCache::tileFile(n), "background"},
                              std::pair{ImageCache::featuredFile(n), "featured"}}) {
      fs::path p = tmp / file;
      if (fs::exists(p) && slurp(p) != shop.pictureBody(n, kind)) broken.push_back(file);
    }
  }
  return broken;
}

// A data directory in memory-backed storage where the machine has one, removed afterwards. The app
// writes every picture it stores to disk; a test of thousands of them would spend its time there.
class MemoryDataDir {
 public:
  MemoryDataDir() {
    std::string pattern =
        (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
        "drn-reliability-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~MemoryDataDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A plain HTTP server on 127.0.0.1, answering what the test routes on it.
class LoopbackServer {
 public:
  explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes) {
    // One request per connection and threads enough for a burst: the app opens a connection
    // per transfer over HTTP/1.1, all at once.
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_.set_keep_alive_max_count(1);
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace drn::test

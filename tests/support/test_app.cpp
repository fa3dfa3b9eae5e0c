/*
 * Builds the whole app on a headless host with fake ads and, if asked, a sample shop, and lets a
 * test drive it by touches, time and waits. The constructor settles the data directory and shop
 * first, then the host, then the settings and the app, since each step uses the ones before it.
 * The app's clock moves through advance, while requests and picture decodes take real time, so
 * waitForTiles and advanceUntil alternate between waiting and advancing.
 */
#include "tests/support/test_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/host_options.h"
#include "platform/display/display.h"
#include "platform/files/files.h"
#include "platform/input/input.h"
#include "platform/net/http_client.h"
#include "platform/prefs/prefs.h"
#include "platform/runtime/event_loop.h"
#include "platform/scene/scene_manager.h"
#include "platform/transition/transitions.h"

namespace drn::test {

// Members are destroyed in reverse order, so ownShop outlives the host and the app that talk to
// it.
struct TestApp::Impl {
  TestAppOptions options;
  std::string dataDir;
  std::unique_ptr<shop::SampleShop> ownShop;
  // Points to the shared shop or to ownShop. It is null when the options ask for neither, and
  // shop() must not be called then.
  shop::SampleShop* shop = nullptr;
  std::unique_ptr<Host> host;
  std::unique_ptr<App> app;
  int nextTouch = 1;
  int currentTouch = 0;
};

TestApp::TestApp(TestAppOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  // Passing the directory of an earlier TestApp starts the app on the data that one left behind.
  impl_->dataDir = options.dataDir.empty() ? makeTempDir("app") : options.dataDir;
  // A shared shop wins over startShop and is not owned here, so the caller must keep it alive
  // longer than this object.
  if (options.sharedShop) {
    impl_->shop = options.sharedShop;
  } else if (options.startShop) {
    impl_->ownShop = std::make_unique<shop::SampleShop>();
    impl_->shop = impl_->ownShop.get();
  }
  HostOptions ho = appHostOptions();
  ho.headless = true;
  ho.pixelWidth = options.pixelWidth;
  ho.pixelHeight = options.pixelHeight;
  ho.resourcesDir = options.resourcesDir.empty() ? DRN_RESOURCES_DIR : options.resourcesDir;
  ho.dataDir = impl_->dataDir;
  ho.caFile = impl_->shop ? impl_->shop->caFile() : "";
  ho.manualClock = true;
  ho.utcStartMs = options.utcStartMs;
  ho.makeAds = [] { return std::make_unique<FakeAds>(); };
  ho.httpDeadlineMs = options.httpDeadlineMs;
  impl_->host = std::make_unique<Host>(ho);

  Settings s;
  // Without a shop the origin is still a loopback address, so shop requests do not leave the
  // machine.
  const std::string origin = impl_->shop ? impl_->shop->origin() : "https://127.0.0.1:9";
  s.shopOrigin = origin;
  s.shopToken = impl_->shop ? impl_->shop->token() : std::string(64, '0');
  s.privacyUrl = origin + "/p/politica-de-privacidad.html";
  s.fanPolicyUrl = origin + "/site/en-US/fan-art-policy";
  s.adKey = std::string(48, 'a');
  s.caFile = ho.caFile;
  // Runs after the defaults and before the app is built, so the test's values are the ones the app
  // gets.
  if (options.editSettings) options.editSettings(s);

  Platform& p = impl_->host->platform();
  p.native.log().setEcho(std::getenv("DRN_TEST_ECHO") != nullptr);
  p.native.urlLauncher = [](const std::string&) { return true; };
  // Stored before the app exists, so the app finds it as if an earlier run had saved it.
  if (options.storedConsent) p.prefs.set("app", "myString", *options.storedConsent);
  impl_->app = std::make_unique<App>(p, s);
}

TestApp::~TestApp() {
  // The app was built on the host's platform, so it has to go first.
  impl_->app.reset();
  impl_->host.reset();
}

Host& TestApp::host() {
  return *impl_->host;
}
Platform& TestApp::p() {
  return impl_->host->platform();
}
App& TestApp::app() {
  return *impl_->app;
}
AppState& TestApp::state() {
  return impl_->app->state();
}
LogSink& TestApp::log() {
  return p().native.log();
}
FakeAds& TestApp::ads() {
  // The cast holds because the constructor's makeAds creates a FakeAds.
  return *dynamic_cast<FakeAds*>(&p().ads);
}
shop::SampleShop& TestApp::shop() {
  return *impl_->shop;
}
const std::string& TestApp::dataDir() const {
  return impl_->dataDir;
}
std::string TestApp::tempDir() const {
  return impl_->host->platform().files.dir(BaseDir::Temporary);
}
std::string TestApp::documentsDir() const {
  return impl_->host->platform().files.dir(BaseDir::Documents);
}

void TestApp::start() {
  app().main();
  host().pump();
}

void TestApp::advance(int64_t ms) {
  host().advance(ms);
}

bool TestApp::waitFor(const std::function<bool()>& done, int64_t timeoutMs) {
  Display& display = p().display;
  return host().pumpUntil(
      [&] {
        // Changes are drawn before each check, so done() looks at a display that is up to date.
        display.renderIfDirty();
        return done();
      },
      timeoutMs);
}

bool TestApp::waitForLog(const std::string& text, int64_t timeoutMs) {
  return waitFor([&] { return log().contains(text); }, timeoutMs);
}

// A failed ASSERT returns from this function only; the calling test goes on unless it checks for
// the failure itself.
void TestApp::toDashboard() {
  start();
  // mainOriginal -> backG (500 ms), the splash (2000 ms from its will-show), -> mainStore (500).
  advance(3100);
  ASSERT_EQ(p().scenes.currentName(), "mainStore");
  // An open alert ends the wait too, so tests in which the listing fails can also use this method.
  ASSERT_TRUE(waitFor([&] { return state().cata != nullptr || p().native.alertOpen(); }))
      << "the listing never arrived";
}

bool TestApp::waitForTiles(int64_t timeoutMs) {
  // A tile whose picture failed waits for its next request on the manual clock: time moves on in
  // steps until no tile is left waiting, then the pictures' flight into their tiles ends.
  auto retrying = [&] {
    const int count = static_cast<int>(state().tableImageBackground.size());
    for (int n = 1; n <= count; ++n) {
      // Tiles are numbered from 1. One is waiting when its status begins with this text, which
      // must match the app's spelling letter for letter, and its shopItem object is not there.
      auto* status = dynamic_cast<Text*>(find("statusText" + std::to_string(n)));
      if (status && status->text().rfind("Retryng...", 0) == 0 &&
          !find("shopItem" + std::to_string(n)))
        return true;
    }
    return false;
  };
  // Real time, which bounds the rounds of retries. Each waitFor also gets the full timeoutMs, so
  // the whole call can last longer than that.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (!waitFor([&] { return p().http.inFlight() == 0; }, timeoutMs)) return false;
    // Looked at only once no request is in flight, so a tile whose retry is under way is not taken
    // for a waiting one.
    if (!retrying()) break;
    if (std::chrono::steady_clock::now() > deadline) return false;
    advance(100);
  }
  advance(600);  // the pictures' flight into their tiles
  return waitFor([&] { return p().display.pendingWork() == 0 && !p().transitions.running(); },
                 timeoutMs);
}

bool TestApp::advanceUntil(const std::function<bool()>& done, int64_t maxMs, int64_t stepMs) {
  // Decodes run on real time: a step waits for them as for requests, or the manual clock could
  // run its whole span out while a picture is still decoding on a busy machine.
  for (int64_t moved = 0;; moved += stepMs) {
    if (!waitFor([&] { return p().http.inFlight() == 0 && p().display.pendingWork() == 0; }))
      return false;
    if (done()) return true;
    // Tested after done(), so the state after the last step is still checked. With maxMs 1000 and
    // stepMs 400, done() is asked at 0, 400, 800 and 1200 ms: the last step may go past maxMs.
    if (moved >= maxMs) return false;
    advance(stepMs);
  }
}

void TestApp::touchBegin(float x, float y) {
  // Each touch gets a new id, and move, end and cancel use the latest one, so only one finger can
  // be followed at a time.
  impl_->currentTouch = impl_->nextTouch++;
  p().input.began(x, y, impl_->currentTouch);
  host().pump();
}
void TestApp::touchMove(float x, float y) {
  p().input.moved(x, y, impl_->currentTouch);
  host().pump();
}
void TestApp::touchEnd(float x, float y) {
  p().input.ended(x, y, impl_->currentTouch);
  host().pump();
}
void TestApp::touchCancel() {
  p().input.cancelled(impl_->currentTouch);
  host().pump();
}

void TestApp::tap(float x, float y) {
  touchBegin(x, y);
  touchEnd(x, y);
}

void TestApp::drag(float x1, float y1, float x2, float y2, int steps) {
  touchBegin(x1, y1);
  // The start point is not repeated and the last move lands on the end point: from 0 to 100 in 4
  // steps gives 25, 50, 75 and 100. With 0 steps there are no moves.
  for (int k = 1; k <= steps; ++k)
    touchMove(x1 + (x2 - x1) * k / steps, y1 + (y2 - y1) * k / steps);
  touchEnd(x2, y2);
}

namespace {
// Searches depth first, an object before its children, so among equal names the first one met
// wins. Null when there is none.
DisplayObject* findIn(DisplayObject& o, const std::string& name) {
  if (o.name == name) return &o;
  for (const auto& c : o.children())
    if (auto* f = findIn(*c, name)) return f;
  return nullptr;
}
}  // namespace

DisplayObject* TestApp::find(const std::string& name) {
  return findIn(p().display.stage(), name);
}

TestApp::Rgb TestApp::pixelAt(float cx, float cy) {
  Display& d = p().display;
  d.render();
  auto pixels = d.readPixels();
  const ScreenMetrics& m = d.metrics();
  // From content coordinates to screen pixels: with originX -10 and scale 2, cx 20 becomes (20 +
  // 10) * 2 = 60.
  int px = static_cast<int>((cx - m.originX) * m.scale);
  int py = static_cast<int>((cy - m.originY) * m.scale);
  // No real channel is negative, so -1 tells a missing picture or a point off the screen from
  // black.
  if (!pixels || px < 0 || py < 0 || px >= pixels->width || py >= pixels->height)
    return {-1, -1, -1};
  // Rows follow each other without gaps. A word of 0xff332211 comes out as red 17, green 34, blue
  // 51.
  uint32_t v = pixels->rgba[static_cast<size_t>(py) * pixels->width + px];
  // ABGR8888 words: red in the lowest byte.
  return {static_cast<int>(v & 0xff), static_cast<int>((v >> 8) & 0xff),
          static_cast<int>((v >> 16) & 0xff)};
}

bool TestApp::saveShot(const std::string& fileName) {
  // One directory serves all tests, so shots need file names that differ between them.
  auto dir = std::filesystem::path(DRN_BINARY_DIR) / "test-output" / "shots";
  std::filesystem::create_directories(dir);
  p().display.render();
  return p().display.saveScreenshot((dir / fileName).string());
}

// The app closes on return, and the directory handed back holds what a first launch leaves, ready
// for a second TestApp. whileOpen runs only if the tiles were built.
std::string firstLaunch(shop::SampleShop& shop, const std::function<void(TestApp&)>& whileOpen) {
  TestApp t({.sharedShop = &shop});
  t.toDashboard();
  if (!t.waitForTiles()) {
    // Marks the test as failed without stopping it, so the caller still gets a directory.
    ADD_FAILURE() << "the first launch did not build its tiles";
    return t.dataDir();
  }
  if (whileOpen) whileOpen(t);
  return t.dataDir();
}

}  // namespace drn::test

#pragma once
// A whole app in the test's process: a host with a manual clock and an offscreen display, a
// throwaway data directory, the fake ad network, and (unless told otherwise) a sample shop on an
// ephemeral loopback port that the app's settings point at.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "platform/display/display_object.h"
#include "platform/host/host.h"
#include "platform/native/native.h"
#include "tests/support/fake_ads.h"
#include "tests/support/temp_dir.h"
#include "tools/sample-shop/sample_shop.h"

namespace drn::test {

struct TestAppOptions {
  // The content area maps to the same 320 x 693 visible units as on a 1080 x 2340 phone, at a
  // third of the pixels: tests that look at device pixels ask for the full size.
  int pixelWidth = 360, pixelHeight = 780;
  std::optional<std::string> storedConsent = "true";  // nullopt: first launch
  std::string dataDir{};                              // empty: a fresh temporary one
  bool startShop = true;
  shop::SampleShop* sharedShop = nullptr;  // reuse a shop across launches
  int64_t utcStartMs = 1766491200000;      // 2025-12-23 12:00:00 UTC
  std::function<void(Settings&)> editSettings{};
  std::string resourcesDir{};    // empty: the build's resources
  long httpDeadlineMs = 300000;  // the HTTP client's bound on any one transfer
};

class TestApp {
 public:
  explicit TestApp(TestAppOptions options = {});
  ~TestApp();

  Host& host();
  Platform& p();
  App& app();
  AppState& state();
  LogSink& log();
  FakeAds& ads();
  shop::SampleShop& shop();
  const std::string& dataDir() const;
  std::string tempDir() const;  // the app's temporary directory
  std::string documentsDir() const;

  // Runs the entry script.
  void start();
  // Manual time forward, pumping the loop.
  void advance(int64_t ms);
  // Pumps in real time until `done`, failing after `timeoutMs`.
  bool waitFor(const std::function<bool()>& done, int64_t timeoutMs = 20000);
  bool waitForLog(const std::string& text, int64_t timeoutMs = 20000);
  // From launch to a dashboard whose listing has been handled (consent stored beforehand).
  void toDashboard();
  // Until every tile has its picture placed (build by download) or built (cache), and decoded;
  // the manual clock moves on while a tile waits to ask for its picture again.
  bool waitForTiles(int64_t timeoutMs = 60000);
  // Moves the manual clock on in steps, letting every request and decode in flight complete after
  // each, until `done` (true) or `maxMs` have passed (false).
  bool advanceUntil(const std::function<bool()>& done, int64_t maxMs, int64_t stepMs = 50);

  // Touches, in content units.
  void tap(float x, float y);
  void drag(float x1, float y1, float x2, float y2, int steps = 10);
  void touchBegin(float x, float y);
  void touchMove(float x, float y);
  void touchEnd(float x, float y);
  void touchCancel();

  // The first object in the stage (depth first) whose name is `name`.
  DisplayObject* find(const std::string& name);
  // The frame as drawn now, and one pixel at content coordinates (r, g, b in 0..255).
  struct Rgb {
    int r = 0, g = 0, b = 0;
  };
  Rgb pixelAt(float cx, float cy);
  bool saveShot(const std::string& fileName);  // into the test's output directory

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The first launch on a fresh data directory, against `shop`: the app is run to the dashboard
// until every tile is built (the test fails when they are not), handed to `whileOpen`, and
// closed. Returns the data directory, its cache filled, for the next launch.
std::string firstLaunch(shop::SampleShop& shop,
                        const std::function<void(TestApp&)>& whileOpen = {});

}  // namespace drn::test

#pragma once
// A headless display on a manual clock, with helpers to read pixels at content coordinates and
// to wait, pumping the loop and drawing, for work done off the event thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/display/display.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "tests/support/display_fixture.h"
#include "tests/support/temp_dir.h"

namespace drn::test {

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

inline Rgba unpack(uint32_t v) {
  return {static_cast<int>(v & 0xff), static_cast<int>((v >> 8) & 0xff),
          static_cast<int>((v >> 16) & 0xff), static_cast<int>(v >> 24)};
}

// Channels within `tolerance` of each other (renderers differ a little at edges and in sampling).
inline ::testing::AssertionResult near(Rgba got, Rgba want, int tolerance = 6) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r << ", "
         << want.g << ", " << want.b << ")";
}

class HeadlessDisplay {
 public:
  explicit HeadlessDisplay(int pixelWidth = 640, int pixelHeight = 1040, std::string resources = "",
                           size_t pixelBudget = 0)
      : loop(clock),
        display(loop, DisplayOptions{.headless = true,
                                     .pixelWidth = pixelWidth,
                                     .pixelHeight = pixelHeight,
                                     .title = "display test",
                                     .resourcesDir = std::move(resources),
                                     .decodeThreads = 2,
                                     .content = engineTestContent(),
                                     .pixelBudget = pixelBudget}) {}

  // The pixel of the last frame under a point in content units.
  Rgba pixelAt(const PixelBuffer& frame, float cx, float cy) const {
    const ScreenMetrics& m = display.metrics();
    int px = static_cast<int>((cx - m.originX) * m.scale);
    int py = static_cast<int>((cy - m.originY) * m.scale);
    EXPECT_TRUE(px >= 0 && py >= 0 && px < frame.width && py < frame.height);
    return unpack(frame.rgba[static_cast<size_t>(py) * frame.width + px]);
  }
  Rgba drawnAt(float cx, float cy) {
    display.render();
    auto frame = display.readPixels();
    EXPECT_TRUE(frame);
    return frame ? pixelAt(*frame, cx, cy) : Rgba{-1, -1, -1, -1};
  }

  // Pumps the loop and draws until `done`, failing after a real-time deadline.
  bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      loop.runOnce();
      display.renderIfDirty();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Runs the loop until no decode is left, drawing no frame, failing after a real-time deadline:
  // for what a decode's arrival does by itself.
  bool waitForDecodesUndrawn(int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (display.pendingWork() > 0 && std::chrono::steady_clock::now() < deadline) {
      loop.waitForWork(100);
      loop.runOnce();
    }
    return display.pendingWork() == 0;
  }
  bool waitForIdle() {
    display.render();
    return waitFor([&] { return display.pendingWork() == 0; });
  }

  ManualClock clock;
  EventLoop loop;
  Display display;
};

// A test on a default headless display, with its stage at hand.
class HeadlessDisplayTest : public ::testing::Test {
 protected:
  HeadlessDisplay h;
  Display& display = h.display;
  Stage& stage = display.stage();
};

}  // namespace drn::test

// A window resized on the desktop shows the whole device screen, scaled and letterboxed as one
// picture: the screen's metrics stay those of the device, and the pointer and fingers land where
// they point on the scaled picture.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/display/display.h"
#include "platform/host/host.h"
#include "platform/input/touch.h"
#include "platform/native/native.h"
#include "tests/support/display_fixture.h"
#include "tests/support/fake_ads.h"
#include "tests/support/temp_dir.h"

namespace drn {
namespace {

class WindowResize : public ::testing::Test {
 protected:
  void SetUp() override {
    HostOptions o;
    o.headless = true;
    o.pixelWidth = 540;  // scale 1.6875: 320 x 693.3 visible units
    o.pixelHeight = 1170;
    o.resourcesDir = DRN_RESOURCES_DIR;
    o.dataDir = test::makeTempDir("resize");
    o.manualClock = true;
    o.makeAds = [] { return std::make_unique<FakeAds>(); };
    o.content = test::engineTestContent();
    host = std::make_unique<Host>(o);
    host->platform().native.log().setEcho(false);
    Display& d = host->platform().display;
    const ScreenMetrics& m = d.metrics();
    // A target over the whole visible area, recording what it is touched at.
    auto& target = d.stage().add<Rectangle>(m.fullw, m.fullh);
    target.setAnchor(0, 0);
    target.setPosition(m.originX, m.originY);
    target.setFill(colors::white);
    target.onTouch = [this](const TouchEvent& e) {
      touches.push_back(e);
      return true;
    };
    host->advance(20);
  }

  Display& display() { return host->platform().display; }

  void resizeWindow(int w, int h) {
    SDL_SetWindowSize(SDL_GetWindowFromID(display().windowId()), w, h);
    host->advance(20);
  }

  // Where content point (x, y) shows in the window, scaled as the window shows the screen.
  SDL_FPoint windowPointOf(float x, float y, int windowW, int windowH) {
    const ScreenMetrics& m = display().metrics();
    const float fit = std::min(float(windowW) / m.pixelWidth, float(windowH) / m.pixelHeight);
    const float left = (windowW - m.pixelWidth * fit) / 2,
                top = (windowH - m.pixelHeight * fit) / 2;
    return {left + (x - m.originX) * m.scale * fit, top + (y - m.originY) * m.scale * fit};
  }

  void click(SDL_FPoint at) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.windowID = display().windowId();
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = static_cast<int>(at.x + 0.5f);
      e.button.y = static_cast<int>(at.y + 0.5f);
      SDL_PushEvent(&e);
    }
    host->advance(20);
  }

  void fingerTap(SDL_FPoint at, int windowW, int windowH) {
    for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
      SDL_Event e{};
      e.type = type;
      e.tfinger.fingerId = 7;
      e.tfinger.x = at.x / windowW;
      e.tfinger.y = at.y / windowH;
      SDL_PushEvent(&e);
    }
    host->advance(20);
  }

  std::unique_ptr<Host> host;
  std::vector<TouchEvent> touches;
};

TEST_F(WindowResize, ScreenKeepsItsMetricsAndTouchesMapThroughTheLetterbox) {
  const ScreenMetrics before = display().metrics();
  struct Window {
    int w, h;
  };
  // Wider than the phone (bars left and right), and narrower (bars above and below).
  for (Window window : {Window{900, 700}, Window{300, 1000}}) {
    SCOPED_TRACE(std::to_string(window.w) + "x" + std::to_string(window.h));
    resizeWindow(window.w, window.h);
    const ScreenMetrics& m = display().metrics();
    EXPECT_EQ(m.pixelWidth, before.pixelWidth);
    EXPECT_EQ(m.pixelHeight, before.pixelHeight);
    EXPECT_FLOAT_EQ(m.scale, before.scale);
    EXPECT_FLOAT_EQ(m.fullh, before.fullh);
    EXPECT_FLOAT_EQ(m.originY, before.originY);
    // Screenshots stay in device pixels.
    auto frame = display().readPixels();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, before.pixelWidth);
    EXPECT_EQ(frame->height, before.pixelHeight);

    // The header's corner, the centre and the bottom edge's middle, by mouse and by finger. One
    // window pixel is about a unit of content here.
    for (SDL_FPoint point : {SDL_FPoint{20, -90}, SDL_FPoint{160, 240}, SDL_FPoint{160, 580}}) {
      SCOPED_TRACE(std::to_string(point.x) + ", " + std::to_string(point.y));
      const SDL_FPoint at = windowPointOf(point.x, point.y, window.w, window.h);
      touches.clear();
      click(at);
      fingerTap(at, window.w, window.h);
      ASSERT_EQ(touches.size(), 4u);
      for (const TouchEvent& t : touches) {
        EXPECT_NEAR(t.x, point.x, 2);
        EXPECT_NEAR(t.y, point.y, 2);
      }
    }
  }
}

}  // namespace
}  // namespace drn

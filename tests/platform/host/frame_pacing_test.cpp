// A list flicked on the host: its coast asks for a frame every frame interval until it stops,
// and then nothing more is drawn; a flick whose samples reach the app in one batch of SDL events
// keeps the speed their stamps give it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/display/display.h"
#include "platform/host/host.h"
#include "platform/input/input.h"
#include "platform/runtime/clock.h"
#include "platform/scroll/fling.h"
#include "platform/scroll/scroll_view.h"
#include "tests/support/headless_host.h"

namespace drn {
namespace {

// A 360 x 780 headless screen (320 x 693.3 visible units from y -106.7) with a list over the
// content area holding 40 squares of 100 units: far more than any flick here travels.
class FramePacing : public ::testing::Test {
 protected:
  void SetUp() override {
    host = test::makeHeadlessHost("frame-pacing");
    Platform& p = host->platform();
    list = &p.display.stage().add<ScrollView>(p.loop, ScrollViewSpec{160, 0, 320, 480});
    for (int n = 0; n < 40; ++n) {
      auto tile = std::make_unique<Rectangle>(100.f, 100.f);
      tile->setPosition(160, 50 + n * 105.f);
      tile->setFill(n % 2 ? colors::black : Color{0.2f, 0.5f, 0.8f, 1});
      list->insertContent(std::move(tile));
    }
    host->advance(50);
  }

  ManualClock& clock() { return *host->manualClock(); }
  int frames() { return host->platform().display.framesDrawn(); }

  // A finger event as a device would queue it, stamped `ageMs` before now on SDL's ticks.
  void queueFinger(uint32_t type, float contentY, uint32_t ageMs) {
    const ScreenMetrics& m = host->platform().display.metrics();
    SDL_Event e{};
    e.type = type;
    e.tfinger.timestamp = SDL_GetTicks() - ageMs;
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.5f;
    e.tfinger.y = (contentY - m.originY) * m.scale / static_cast<float>(m.pixelHeight);
    ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_ADDEVENT, 0, 0), 1);
  }

  std::unique_ptr<Host> host;
  ScrollView* list = nullptr;
};

TEST_F(FramePacing, ACoastAsksForEveryFrameUntilItStopsAndThenNothingIsDrawn) {
  Input& input = host->platform().input;
  // A flick of 300 units up in 80 ms, stamped on the loop's clock.
  const int64_t t0 = clock().nowMs();
  input.began(160, 450, 1, t0);
  for (int k = 1; k <= 5; ++k) {
    clock().set(t0 + 16 * k);
    input.moved(160, 450 - 60.f * k, 1, t0 + 16 * k);
  }
  clock().set(t0 + 80);
  input.ended(160, 150, 1, t0 + 80);
  host->pump();
  ASSERT_TRUE(list->moving());

  int turns = 0;
  const int before = frames();
  while (list->moving()) {
    const int64_t wait = host->msUntilNextTurn();
    ASSERT_GE(wait, 15) << "turn " << turns;
    ASSERT_LE(wait, 17) << "turn " << turns;
    clock().advance(wait);
    const float y = list->scrollY();
    host->pump();
    ++turns;
    ASSERT_EQ(frames() - before, turns) << "every turn of the coast draws its frame";
    if (list->moving()) {
      ASSERT_NE(list->scrollY(), y);
    }
    ASSERT_LT(turns, 1000);
  }
  // Its length at 60 frames a second: the coast lasts as long as it is fast enough to see.
  const float seconds = fling::Coast{0, 300.f / 80}.durationMs() / 1000;
  EXPECT_NEAR(turns, seconds * 60, 3);

  EXPECT_EQ(host->msUntilNextTurn(), -1);
  const int settled = frames();
  host->advance(500);
  EXPECT_EQ(frames(), settled);
}

TEST_F(FramePacing, AFlickWhoseSamplesArriveInOneBatchStillCoastsAtItsSpeed) {
  // SDL's ticks start with its events: the stamps below need 80 ms of them behind.
  while (SDL_GetTicks() < 200) SDL_Delay(10);
  queueFinger(SDL_FINGERDOWN, 450, 80);
  for (int k = 1; k <= 5; ++k) queueFinger(SDL_FINGERMOTION, 450 - 60.f * k, 80 - 16 * k);
  queueFinger(SDL_FINGERUP, 150, 0);
  host->pump();  // all seven in one turn, handled at one time of the loop's clock
  ASSERT_TRUE(list->moving()) << "the release kept the speed of its samples";

  const float start = list->scrollY();
  host->advance(100);
  const fling::Coast expected{0, 300.f / 80};
  EXPECT_NEAR(list->scrollY() - start, expected.offset(100), expected.offset(100) * 0.1f);
}

}  // namespace
}  // namespace drn

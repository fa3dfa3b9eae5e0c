// The host's loop sleeps until something gives it work: an SDL event or a post from another
// thread ends the sleep at once, and with nothing scheduled and nothing moving there is no
// timeout at all, so no poll could have answered in their place.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/host/host.h"
#include "platform/runtime/event_loop.h"
#include "tests/support/headless_host.h"

namespace drn {
namespace {

std::unique_ptr<Host> makeHost(bool manualClock) {
  return test::makeHeadlessHost("loop-wait", manualClock);
}

// Runs the host's loop on this thread while `poke` runs on another; true when the loop ended.
// Should the wake never come, the watchdog ends the loop after a generous deadline and the
// result says so.
bool runUntilPoked(Host& host, const std::function<void()>& poke) {
  std::atomic<bool> returned{false}, watchdogFired{false};
  std::thread other([&] {
    poke();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!returned && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!returned) {
      watchdogFired = true;
      host.platform().loop.quit(1);
    }
  });
  host.run();
  returned = true;
  other.join();
  return !watchdogFired;
}

TEST(LoopWait, SleepsWithoutTimeoutUntilATimerOrAMotionNeedsIt) {
  auto host = makeHost(/*manualClock=*/true);
  host->advance(50);  // the first frame drawn: nothing is left to draw
  EXPECT_EQ(host->msUntilNextTurn(), -1);

  EventLoop& loop = host->platform().loop;
  const TimerId timer = loop.setTimeout(250, [] {});
  EXPECT_EQ(host->msUntilNextTurn(), 250);
  loop.cancel(timer);

  // Something that moves asks for the next frame, one frame interval after the last.
  const int hook = loop.addHook([] {});
  host->pump();
  EXPECT_GT(host->msUntilNextTurn(), 0);
  EXPECT_LE(host->msUntilNextTurn(), 17);
  loop.removeHook(hook);
  host->pump();
  EXPECT_EQ(host->msUntilNextTurn(), -1);
}

TEST(LoopWait, AnSdlEventPushedFromAnotherThreadWakesTheSleepingLoop) {
  auto host = makeHost(/*manualClock=*/false);
  EXPECT_TRUE(runUntilPoked(*host, [] {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }));
}

TEST(LoopWait, APostFromAnotherThreadWakesTheSleepingLoop) {
  auto host = makeHost(/*manualClock=*/false);
  EventLoop& loop = host->platform().loop;
  EXPECT_TRUE(runUntilPoked(*host, [&] { loop.post([&] { loop.quit(0); }); }));
}

}  // namespace
}  // namespace drn

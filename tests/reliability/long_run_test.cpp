// The dashboard left running: across midnight UTC and for a whole day of manual time its
// countdown stays right and what it holds (display objects, timers, open files, log lines) does
// not grow.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/display/display.h"
#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "tests/reliability/reliability_helpers.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using test::TestApp;

constexpr int64_t kDayMs = 86400000;
constexpr int64_t kMidnightUtc = 1766534400000;  // 2025-12-24 00:00:00 UTC

// What the countdown must show at `epochMs`: the time left to the next 00:00 UTC, less a second.
std::string expectedCountdown(int64_t epochMs) {
  const int64_t second = ((epochMs / 1000) % 86400 + 86400) % 86400;
  const int64_t left = 86399 - second;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(left / 3600),
                static_cast<int>(left / 60 % 60), static_cast<int>(left % 60));
  return text;
}

std::string shownCountdown(TestApp& t) {
  auto* text = dynamic_cast<Text*>(t.find("timerTextNums"));
  return text ? text->text() : "(none)";
}

TEST(LongRun, CountdownStartsOverAtMidnightUtcAndTheListingIsKept) {
  TestApp t({.utcStartMs = kMidnightUtc - 5000});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  const size_t requestsBefore = t.p().http.requestCount();
  // toDashboard spent 3.1 s of the five; walk the rest in countdown steps and past midnight.
  std::vector<std::string> seen;
  for (int step = 0; step < 60; ++step) {
    t.advance(100);
    const std::string shown = shownCountdown(t);
    ASSERT_EQ(shown, expectedCountdown(t.p().utc.epochMs() / 100 * 100))
        << "at " << t.p().utc.epochMs();
    if (seen.empty() || seen.back() != shown) seen.push_back(shown);
  }
  EXPECT_NE(std::find(seen.begin(), seen.end(), "00:00:00"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "23:59:59"), seen.end());
  EXPECT_EQ(t.state().hoursLeft, 23);
  EXPECT_EQ(t.p().http.requestCount(), requestsBefore) << "nothing is fetched again";
}

// A day in one-second steps. The loop is turned by hand between frames (drawing each of 86,400
// frames would take longer than the test may); every simulated hour a whole frame is pumped and
// drawn, and the counts are taken.
TEST(LongRun, ADayOnTheDashboardKeepsTheCountdownRightAndHoldsNothingMore) {
  TestApp t({.pixelWidth = 360, .pixelHeight = 780, .utcStartMs = kMidnightUtc - 3600000});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  t.advance(1000);
  ManualClock& clock = *t.host().manualClock();
  EventLoop& loop = t.p().loop;

  struct Sample {
    int objects, fds;
    size_t logLines;
    int callbacks;  // run in the last simulated hour: timers that fired and posted work
  };
  std::vector<Sample> hourly;
  int callbacks = 0;
  for (int64_t second = 1; second <= kDayMs / 1000; ++second) {
    clock.advance(1000);
    callbacks += loop.runOnce();
    t.p().display.stage().collect();
    const std::string shown = shownCountdown(t);
    if (shown != expectedCountdown(t.p().utc.epochMs()))
      FAIL() << "at second " << second << ": " << shown << " instead of "
             << expectedCountdown(t.p().utc.epochMs());
    if (second % 3600 == 0) {
      t.host().pump();
      t.p().display.render();
      hourly.push_back({test::countObjects(t.p().display.stage()), test::openFileDescriptors(),
                        t.log().size(), callbacks});
      callbacks = 0;
    }
  }
  ASSERT_EQ(hourly.size(), 24u);
  for (size_t h = 1; h < hourly.size(); ++h) {
    EXPECT_EQ(hourly[h].objects, hourly[0].objects) << "hour " << h;
    EXPECT_LE(hourly[h].fds, hourly[0].fds) << "hour " << h;
    EXPECT_EQ(hourly[h].logLines, hourly[0].logLines) << "hour " << h;
    EXPECT_EQ(hourly[h].callbacks, hourly[1].callbacks) << "hour " << h;
  }
  // One countdown step per turn: a single chain of timers, not one more per step.
  EXPECT_EQ(hourly[1].callbacks, 3600);
  EXPECT_EQ(t.p().http.inFlight(), 0);
}

}  // namespace
}  // namespace drn

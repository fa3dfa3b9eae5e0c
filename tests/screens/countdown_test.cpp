// The countdown to 00:00 UTC as the dashboard shows it, on the app's injectable UTC clock.
#include <gtest/gtest.h>

#include "platform/runtime/clock.h"
#include "screens/countdown.h"
#include "tests/screens/screens_fixture.h"

namespace drn {
namespace {

using test::TestApp;

constexpr int64_t kDay = 1766448000000;  // 2025-12-23 00:00:00 UTC

int64_t at(int h, int m, int s, int ms = 0) {
  return kDay + ((h * 60 + m) * 60 + s) * 1000 + ms;
}

// No shop: the listing fails with its alert, and the header and the countdown run on.
TEST(Countdown, ShowsTimeLeftUntilMidnightUtc) {
  TestApp t({.startShop = false});
  t.toDashboard();
  EXPECT_TRUE(t.p().native.alertOpen());
  const struct {
    int64_t utc;
    const char* shown;
    int hours, minutes, seconds;
  } cases[] = {
      {at(0, 0, 0), "23:59:59", 23, 59, 59},
      {at(12, 34, 56), "11:25:03", 11, 25, 3},
      {at(23, 59, 59), "00:00:00", 0, 0, 0},
  };
  for (const auto& c : cases) {
    t.host().manualUtc()->set(c.utc);
    t.advance(100);  // one step
    EXPECT_EQ(test::textNamed(t, "timerTextNums")->text(), c.shown) << c.shown;
    EXPECT_EQ(t.state().hoursLeft, c.hours);
    EXPECT_EQ(t.state().minutesLeft, c.minutes);
    EXPECT_EQ(t.state().secondsLeft, c.seconds);
  }
}

TEST(Countdown, RunsOnAcrossMidnightAndWhileAnOverlayIsOpen) {
  TestApp t;
  t.toDashboard();
  t.host().manualUtc()->set(at(23, 59, 58, 500));
  t.advance(100);
  EXPECT_EQ(test::textNamed(t, "timerTextNums")->text(), "00:00:01");
  t.advance(1000);
  EXPECT_EQ(test::textNamed(t, "timerTextNums")->text(), "00:00:00");
  t.advance(1000);  // 00:00:00.6 of the next day: the hour field starts again at 23
  EXPECT_EQ(test::textNamed(t, "timerTextNums")->text(), "23:59:59");

  ASSERT_TRUE(test::tapNamed(t, "settingsButton"));
  test::settle(t);
  ASSERT_EQ(test::overlayName(t), "options");
  t.advance(2000);
  EXPECT_EQ(test::textNamed(t, "timerTextNums")->text(), "23:59:57");
}

TEST(Countdown, TimeOfDayBeforeTheEpochStaysInRange) {
  // One second before 1970: 23:59:59 of the day before.
  EXPECT_EQ(countdownText(timeLeftAt(-1000)), "00:00:00");
  EXPECT_EQ(countdownText(timeLeftAt(-86400000)), "23:59:59");
}

}  // namespace
}  // namespace drn

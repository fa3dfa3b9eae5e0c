#include "screens/countdown.h"

#include <cstdio>

#include "platform/display/display_object.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"

namespace drn {
namespace {

constexpr int64_t kStepMs = 100;
constexpr int64_t kMsPerDay = 24 * 60 * 60 * 1000;

void countdownStep(AppContext& ctx) {
  const TimeLeft left = timeLeftAt(ctx.p.utc.epochMs());
  ctx.s.hoursLeft = left.hours;
  ctx.s.minutesLeft = left.minutes;
  ctx.s.secondsLeft = left.seconds;
  // setText leaves the object alone when the text is the same, so an unchanged second costs no
  // frame.
  if (Text* text = ctx.s.timerTextNums.get()) text->setText(countdownText(left));
  ctx.p.loop.setTimeout(kStepMs, [&ctx] { countdownStep(ctx); });
}

}  // namespace

TimeLeft timeLeftAt(int64_t epochMs) {
  // Instants before 1970 still give a time of day in 0..24 h.
  const int64_t ofDay = ((epochMs % kMsPerDay) + kMsPerDay) % kMsPerDay;
  const int s = static_cast<int>(ofDay / 1000);
  return {23 - s / 3600, 59 - (s / 60) % 60, 59 - s % 60};
}

std::string countdownText(const TimeLeft& left) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", left.hours, left.minutes, left.seconds);
  return buf;
}

void startCountdown(AppContext& ctx) {
  countdownStep(ctx);
}

}  // namespace drn

#include "screens/countdown.h"

#include <cstdio>

#include "platform/display/display_object.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"

namespace drn {
namespace {

constexpr int64_t kStepMs = 100;
constexpr int64_t kMsPerDay = 24 * 60 * 60 * 1000;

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

void Countdown::start() {
  life_.endAll();
  step();
}

void Countdown::step() {
  const TimeLeft left = timeLeftAt(ctx_.p.utc.epochMs());
  ctx_.s.hoursLeft = left.hours;
  ctx_.s.minutesLeft = left.minutes;
  ctx_.s.secondsLeft = left.seconds;
  // setText leaves the object alone when the text is the same, so an unchanged second costs no
  // frame.
  if (Text* text = ctx_.s.timerTextNums.get()) text->setText(countdownText(left));
  life_.setTimeout(kStepMs, [this] { step(); });
}

}  // namespace drn

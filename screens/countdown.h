#pragma once
// The countdown to the shop's rotation at 00:00 UTC, stepped every 100 ms for as long as the
// dashboard lasts.
#include <cstdint>
#include <string>

#include "context/app_context.h"
#include "platform/runtime/lifetime.h"

namespace drn {

struct TimeLeft {
  int hours = 0, minutes = 0, seconds = 0;
};

// From a UTC instant: 23 - H, 59 - M, 59 - S of its time of day.
TimeLeft timeLeftAt(int64_t epochMs);
// "%02d:%02d:%02d".
std::string countdownText(const TimeLeft& left);

// The dashboard's countdown: start() runs the first step now and the next every 100 ms for as
// long as its owner lasts. Each step sets `hoursLeft`, `minutesLeft`, `secondsLeft` and the text
// of `timerTextNums`.
class Countdown {
 public:
  explicit Countdown(AppContext& ctx) : ctx_(ctx), life_(ctx.p.loop) {}
  // Starts over when it runs already.
  void start();

 private:
  void step();
  AppContext& ctx_;
  Lifetime life_;
};

}  // namespace drn

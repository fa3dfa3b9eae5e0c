#pragma once
// The countdown to the shop's rotation at 00:00 UTC, stepped every 100 ms for as long as the app
// runs.
#include <cstdint>
#include <string>

#include "context/app_context.h"

namespace drn {

struct TimeLeft {
  int hours = 0, minutes = 0, seconds = 0;
};

// From a UTC instant: 23 - H, 59 - M, 59 - S of its time of day.
TimeLeft timeLeftAt(int64_t epochMs);
// "%02d:%02d:%02d".
std::string countdownText(const TimeLeft& left);

// Runs the first step now and chains the next one after 100 ms, forever. Each step sets
// `hoursLeft`, `minutesLeft`, `secondsLeft` and the text of `timerTextNums`.
void startCountdown(AppContext& ctx);

}  // namespace drn

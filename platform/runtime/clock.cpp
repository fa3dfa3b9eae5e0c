/*
 * Elapsed time comes from steady_clock, which never runs backwards when the system time is
 * changed, and epoch time from system_clock, both cut to whole milliseconds.
 */
#include "platform/runtime/clock.h"

namespace drn {

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

int64_t RealClock::nowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

int64_t RealUtcClock::epochMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace drn

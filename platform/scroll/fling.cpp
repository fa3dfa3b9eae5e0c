/*
 * Turns a drag's last samples into a release speed, and gives a coast's or spring's course from
 * closed formulas. Apart from the tracker's samples nothing is kept between calls, so any time can
 * be asked for in any order.
 */
#include "platform/scroll/fling.h"

#include <algorithm>
#include <cmath>

namespace drn::fling {
namespace {

// Time constant of the coast's exponential slowing.
const float kCoastTau = -1 / std::log(kDecelerationPerMs);

}  // namespace

void VelocityTracker::add(int64_t ms, float fingerY) {
  samples_.push_back({ms, fingerY});
  while (samples_.size() > 1 && samples_.front().ms < ms - kVelocityWindowMs) samples_.pop_front();
}

float VelocityTracker::releaseSpeed(int64_t ms, float fingerY) const {
  if (samples_.empty() || ms - samples_.back().ms > kRestMs) return 0;
  auto first = std::find_if(samples_.begin(), samples_.end(),
                            [&](const Sample& s) { return s.ms >= ms - kVelocityWindowMs; });
  if (first == samples_.end()) return 0;
  const int64_t dt = ms - first->ms;
  if (dt <= 0) return 0;
  // The finger moving up moves the content up: the offset grows.
  const float v = (first->y - fingerY) / static_cast<float>(dt);
  return std::clamp(v, -kMaxSpeed, kMaxSpeed);
}

float Coast::offset(float tMs) const {
  // The integral of speed(): with a time constant of about 499.5 ms, a coast at speed 1 approaches
  // 499.5 units.
  return y0 + v0 * kCoastTau * (1 - std::exp(-tMs / kCoastTau));
}

float Coast::speed(float tMs) const {
  return v0 * std::exp(-tMs / kCoastTau);
}

float Coast::durationMs() const {
  const float v = std::fabs(v0);
  return v <= kStopSpeed ? 0 : kCoastTau * std::log(v / kStopSpeed);
}

float Coast::reachesMs(float y) const {
  if (v0 == 0) return -1;
  // The share of speed left on reaching `y`. At speed 1, 250 units ahead gives about 0.5, hence
  // 347 ms; 0 or less lies out of reach, above 1 behind the start.
  const float k = 1 - (y - y0) / (v0 * kCoastTau);
  if (k <= 0 || k > 1) return -1;
  return -kCoastTau * std::log(k);
}

float springOffset(float v, float tMs) {
  // The peak, v * kSpringMs / e, is held to kMaxOvershoot.
  const float vMax = kMaxOvershoot * std::exp(1.f) / kSpringMs;
  v = std::clamp(v, -vMax, vMax);
  return v * tMs * std::exp(-tMs / kSpringMs);
}

}  // namespace drn::fling

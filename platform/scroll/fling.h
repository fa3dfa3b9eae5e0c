#pragma once
// How a list moves once the finger lets go with some speed: the speed of the release, measured
// over the finger's last moments; the coast that slows it to a stop; the spring that carries it
// past an end and back. Times in ms, distances in content units, speeds in units per ms, all
// along the scroll offset (positive as the content moves up). Pure functions of time, so the
// container evaluates them on the loop clock and a frame's length never changes the path.
#include <cstdint>
#include <deque>

namespace drn::fling {

// The release speed is the mean speed over this much of the drag's end.
inline constexpr int64_t kVelocityWindowMs = 100;
// A finger that rested this long before lifting throws nothing: pointer motion comes about
// every 16 ms while a finger moves.
inline constexpr int64_t kRestMs = 50;
// Slower releases than this do not coast (about 1.7 units a frame).
inline constexpr float kMinSpeed = 0.1f;
// A phone list's deceleration: the speed falls to 0.998 of itself every millisecond.
inline constexpr float kDecelerationPerMs = 0.998f;
// A coast ends when it is slower than this: about one device pixel a frame on a phone.
inline constexpr float kStopSpeed = 0.02f;
// Releases faster than this (8000 units a second) are taken at this speed.
inline constexpr float kMaxSpeed = 8;
// Past an end the content moves as a critically damped spring of this time constant: it goes
// out for kSpringMs, comes back, and is put on the end after kSpringEndMs, within a unit of it.
inline constexpr float kSpringMs = 80;
inline constexpr float kSpringEndMs = 8 * kSpringMs;
// No spring goes further past an end than this.
inline constexpr float kMaxOvershoot = 120;

// The finger's recent path along y, in stage units.
class VelocityTracker {
 public:
  void reset() { samples_.clear(); }
  void add(int64_t ms, float fingerY);
  // Speed of the scroll offset for a release at `ms`, at `fingerY`; 0 when the finger rested or
  // no time passed.
  float releaseSpeed(int64_t ms, float fingerY) const;

 private:
  struct Sample {
    int64_t ms;
    float y;
  };
  std::deque<Sample> samples_;
};

// A coast from offset y0 at speed v0.
struct Coast {
  float y0 = 0, v0 = 0;
  float offset(float tMs) const;
  float speed(float tMs) const;
  // When the coast is too slow to be seen.
  float durationMs() const;
  // The first time at which it reaches `y`, or a negative number when it never does.
  float reachesMs(float y) const;
};

// Distance beyond the end, t ms after crossing it at speed v (signed as the offset moves).
float springOffset(float v, float tMs);

}  // namespace drn::fling

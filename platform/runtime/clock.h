#pragma once
// Monotonic time for timers and transitions, and wall-clock UTC for the countdown.
// The app uses the real ones; tests drive the manual ones.
#include <chrono>
#include <cstdint>

namespace drn {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary fixed start.
  virtual int64_t nowMs() const = 0;
};

class RealClock final : public Clock {
 public:
  RealClock();
  int64_t nowMs() const override;

 private:
  std::chrono::steady_clock::time_point start_;
};

class ManualClock final : public Clock {
 public:
  int64_t nowMs() const override { return now_; }
  void advance(int64_t ms) { now_ += ms; }
  void set(int64_t ms) { now_ = ms; }

 private:
  int64_t now_ = 0;
};

class UtcClock {
 public:
  virtual ~UtcClock() = default;
  // Milliseconds since the Unix epoch, UTC.
  virtual int64_t epochMs() const = 0;
};

class RealUtcClock final : public UtcClock {
 public:
  int64_t epochMs() const override;
};

// A UTC clock that moves with a monotonic clock from a settable starting instant, so a test that
// advances its ManualClock moves the wall clock by the same amount.
class ManualUtcClock final : public UtcClock {
 public:
  explicit ManualUtcClock(const Clock& clock) : clock_(clock) {}
  int64_t epochMs() const override { return base_ + clock_.nowMs(); }
  void set(int64_t epochMs) { base_ = epochMs - clock_.nowMs(); }

 private:
  const Clock& clock_;
  int64_t base_ = 0;
};

}  // namespace drn

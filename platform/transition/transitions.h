#pragma once
// Property animation: x, y, width, height, alpha, xScale, yScale of a display object, from their
// values at the start to the targets, over `timeMs` (500 unless told otherwise), linear unless told
// otherwise. A transition whose object is removed ends quietly. Stepped from the loop's clock.
#include <functional>
#include <optional>
#include <string>

#include "platform/display/display_object.h"

namespace drn {

class EventLoop;

using Easing = float (*)(float t);  // t in 0..1 -> progress in 0..1
namespace easing {
float linear(float t);
float outQuad(float t);
float inOutQuad(float t);
}  // namespace easing

struct TransitionTargets {
  // Default initialisers keep designated initialisers such as {.x = 10} free of warnings.
  std::optional<float> x{}, y{}, width{}, height{}, alpha{}, xScale{}, yScale{};
  int timeMs = 500;
  int delayMs = 0;
  Easing easing = easing::linear;
  std::function<void()> onComplete{};
};

using TransitionId = uint64_t;

class Transitions {
 public:
  explicit Transitions(EventLoop& loop);
  ~Transitions();
  TransitionId to(DisplayObject& object, TransitionTargets targets);
  void cancel(TransitionId id);
  void cancelAll(DisplayObject& object);
  bool running() const;
  size_t count() const;
  // Advances every transition to the loop clock's time. The host calls it once per turn.
  void step();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drn

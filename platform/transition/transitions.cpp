#include "platform/transition/transitions.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/runtime/event_loop.h"

namespace drn {
namespace {

enum Property { X, Y, Width, Height, Alpha, XScale, YScale, PropertyCount };

float read(const DisplayObject& o, Property p) {
  switch (p) {
    case X:
      return o.x();
    case Y:
      return o.y();
    case Width:
      return o.width();
    case Height:
      return o.height();
    case Alpha:
      return o.alpha();
    case XScale:
      return o.scaleX();
    case YScale:
      return o.scaleY();
    case PropertyCount:
      break;
  }
  return 0;
}

// Writes every animated property at once, so each setter marks the stage dirty only once per step.
void write(DisplayObject& o, const std::array<std::optional<float>, PropertyCount>& v) {
  if (v[X] || v[Y]) o.setPosition(v[X].value_or(o.x()), v[Y].value_or(o.y()));
  if (v[Width] || v[Height])
    o.setSize(v[Width].value_or(o.width()), v[Height].value_or(o.height()));
  if (v[Alpha]) o.setAlpha(*v[Alpha]);
  if (v[XScale] || v[YScale])
    o.setScale(v[XScale].value_or(o.scaleX()), v[YScale].value_or(o.scaleY()));
}

}  // namespace

struct Transitions::Impl {
  struct Running {
    TransitionId id;
    Handle<DisplayObject> target;
    int64_t startMs;
    int timeMs;
    Easing easing;
    std::function<void()> onComplete;
    std::array<std::optional<float>, PropertyCount> to;
    std::array<float, PropertyCount> from{};
    bool started = false;
  };

  EventLoop& loop;
  std::vector<Running> running;
  TransitionId nextId = 1;

  explicit Impl(EventLoop& l) : loop(l) {}

  static void begin(Running& r, const DisplayObject& o) {
    for (int p = 0; p < PropertyCount; ++p)
      if (r.to[p]) r.from[p] = read(o, Property(p));
    r.started = true;
  }

  // Takes the properties of `incoming` away from older transitions of the same object; one left
  // with nothing to animate has been superseded and is dropped without completing.
  void supersede(const Running& incoming) {
    DisplayObject* o = incoming.target.get();
    for (auto& r : running) {
      if (r.target.get() != o) continue;
      for (int p = 0; p < PropertyCount; ++p)
        if (incoming.to[p]) r.to[p].reset();
    }
    std::erase_if(running, [](const Running& r) {
      return std::none_of(r.to.begin(), r.to.end(), [](const auto& v) { return v.has_value(); });
    });
  }

  // Returns true when the transition has reached its end.
  bool advance(Running& r, int64_t now) {
    DisplayObject* o = r.target.get();
    if (now < r.startMs) return false;
    if (!r.started) begin(r, *o);
    const float t = r.timeMs <= 0 ? 1.f : std::min(1.f, float(now - r.startMs) / float(r.timeMs));
    std::array<std::optional<float>, PropertyCount> values;
    if (t >= 1) {
      values = r.to;  // the exact targets, whatever the easing's rounding
    } else {
      const float k = r.easing ? r.easing(t) : t;
      for (int p = 0; p < PropertyCount; ++p)
        if (r.to[p]) values[p] = r.from[p] + (*r.to[p] - r.from[p]) * k;
    }
    write(*o, values);
    return t >= 1;
  }
};

Transitions::Transitions(EventLoop& loop) : impl_(std::make_unique<Impl>(loop)) {}
Transitions::~Transitions() = default;

TransitionId Transitions::to(DisplayObject& object, TransitionTargets targets) {
  Impl::Running r;
  r.id = impl_->nextId++;
  r.target = object.handle();
  r.startMs = impl_->loop.clock().nowMs() + std::max(0, targets.delayMs);
  r.timeMs = targets.timeMs;
  r.easing = targets.easing;
  r.onComplete = std::move(targets.onComplete);
  r.to = {targets.x,     targets.y,      targets.width, targets.height,
          targets.alpha, targets.xScale, targets.yScale};
  impl_->supersede(r);
  // Without a delay the starting values are the ones the object has now; a delayed transition
  // starts from whatever the object shows when its delay ends.
  if (targets.delayMs <= 0) Impl::begin(r, object);
  impl_->running.push_back(std::move(r));
  return impl_->running.back().id;
}

void Transitions::cancel(TransitionId id) {
  std::erase_if(impl_->running, [id](const Impl::Running& r) { return r.id == id; });
}

void Transitions::cancelAll(DisplayObject& object) {
  std::erase_if(impl_->running,
                [&object](const Impl::Running& r) { return r.target.get() == &object; });
}

bool Transitions::running() const {
  return !impl_->running.empty();
}

size_t Transitions::count() const {
  return impl_->running.size();
}

void Transitions::step() {
  const int64_t now = impl_->loop.clock().nowMs();
  std::vector<std::function<void()>> completions;
  auto& all = impl_->running;
  for (size_t i = 0; i < all.size();) {
    Impl::Running& r = all[i];
    if (!r.target) {  // the object was removed: end quietly
      all.erase(all.begin() + ptrdiff_t(i));
      continue;
    }
    if (impl_->advance(r, now)) {
      if (r.onComplete) completions.push_back(std::move(r.onComplete));
      all.erase(all.begin() + ptrdiff_t(i));
      continue;
    }
    ++i;
  }
  // Run after the walk, so a callback may start transitions or remove objects.
  for (auto& done : completions) done();
}

}  // namespace drn

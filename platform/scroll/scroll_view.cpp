#include "platform/scroll/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/event_loop.h"
#include "platform/runtime/lifetime.h"
#include "platform/scroll/fling.h"
#include "platform/scroll/touch_relay.h"
#include "platform/transition/transitions.h"

namespace drn {
namespace {

constexpr int64_t kBounceMs = 400;
constexpr int64_t kGlideMs = 160;
// Past an end the content follows the finger at this fraction of its movement.
constexpr float kOverscrollFactor = 0.5f;

}  // namespace

// The phases are in the header's table. One motion at a time runs from a per-frame hook, each
// a function of the time since it began, so the path does not depend on how often frames come.
struct ScrollView::Impl {
  EventLoop& loop;
  ScrollView& view;
  TouchRelay relay;
  // The hold timer and the motion's per-frame hook: both end with the view.
  Lifetime life;
  TimerId holdTimer = 0;
  TouchEvent lastTouch;  // the claimed touch as it stands, for the hold
  float scrollY = 0;

  bool touching = false;
  int touchId = 0;
  float fingerStartY = 0, scrollAtStart = 0;
  fling::VelocityTracker tracker;

  enum class Motion { None, Ease, Coast, Spring };
  Motion motion = Motion::None;
  int64_t motionStartMs = 0;
  float easeFrom = 0, easeTo = 0;  // Ease: a bounce back into range or a wheel glide
  int64_t easeMs = 0;
  bool gliding = false;
  fling::Coast coast;
  float springSpeed = 0;  // Spring: the speed at which the end was crossed
  bool springAtEnd = false;
  int hookId = 0;

  Impl(EventLoop& l, ScrollView& v) : loop(l), view(v), life(l) {}

  int64_t now() const { return loop.clock().nowMs(); }
  // When a touch phase happened: its own stamp, so samples handled together keep their spacing.
  int64_t timeOf(const TouchEvent& e) const {
    return e.timeMs == kTimeOfHandling ? now() : std::min(e.timeMs, now());
  }
  float maxScroll() const { return std::max(0.f, view.contentHeight() - view.height()); }

  void show(float y) {
    scrollY = y;
    view.content().setPosition(0, -y);
  }

  float rubberBand(float raw) const {
    const float max = maxScroll();
    if (raw < 0) return raw * kOverscrollFactor;
    if (raw > max) return max + (raw - max) * kOverscrollFactor;
    return raw;
  }

  bool outOfRange() const { return scrollY < 0 || scrollY > maxScroll(); }

  void startMotion(Motion m, int64_t startMs) {
    motion = m;
    motionStartMs = startMs;
    if (hookId) return;
    // Bound: the loop runs a turn's copy of its hooks, so this one may be called once after the
    // view has gone. A view taken out of the tree moves no more, as its handle reads as gone.
    hookId = life.addHook(life.bind([this] {
      if (!view.removed()) step();
    }));
  }

  void stopMotion() {
    motion = Motion::None;
    gliding = false;
    if (hookId) life.removeHook(hookId);
    hookId = 0;
  }

  void ease(float to, int64_t ms) {
    if (to == scrollY) return stopMotion();
    easeFrom = scrollY;
    easeTo = to;
    easeMs = ms;
    startMotion(Motion::Ease, now());
  }

  void startBounce() {
    gliding = false;
    ease(std::clamp(scrollY, 0.f, maxScroll()), kBounceMs);
  }

  void startCoast(float speed) {
    gliding = false;
    coast = {scrollY, speed};
    startMotion(Motion::Coast, now());
  }

  void glide(float dy) {
    const float from = gliding ? easeTo : std::clamp(scrollY, 0.f, maxScroll());
    const float to = std::clamp(from + dy, 0.f, maxScroll());
    ease(to, kGlideMs);
    gliding = motion == Motion::Ease;
  }

  void step() {
    const float t = static_cast<float>(now() - motionStartMs);
    switch (motion) {
      case Motion::None:
        return stopMotion();
      case Motion::Ease: {
        const float k = std::min(1.f, t / static_cast<float>(easeMs));
        show(easeFrom + (easeTo - easeFrom) * easing::outQuad(k));
        if (k >= 1) stopMotion();
        return;
      }
      case Motion::Coast: {
        const float duration = coast.durationMs();
        const float y = coast.offset(std::min(t, duration));
        if (y < 0 || y > maxScroll()) {
          // Ran into an end: the spring starts where and when the coast crossed it.
          springAtEnd = y > 0;
          const float edge = springAtEnd ? maxScroll() : 0;
          const float crossedAt = std::max(0.f, coast.reachesMs(edge));
          springSpeed = coast.speed(crossedAt);
          startMotion(Motion::Spring, motionStartMs + static_cast<int64_t>(crossedAt));
          return step();
        }
        show(y);
        if (t >= duration) stopMotion();
        return;
      }
      case Motion::Spring: {
        const float edge = springAtEnd ? maxScroll() : 0;
        if (t >= fling::kSpringEndMs) {
          show(edge);
          return stopMotion();
        }
        show(edge + fling::springOffset(springSpeed, t));
        return;
      }
    }
  }

  bool touch(const TouchEvent& e) {
    if (e.phase == TouchPhase::Began) {
      if (touching || !view.contentBounds().contains({e.x, e.y})) return false;
      touching = true;
      touchId = e.id;
      const bool stoppedMotion = motion != Motion::None;
      stopMotion();
      fingerStartY = e.y;
      scrollAtStart = scrollY;
      tracker.reset();
      tracker.add(timeOf(e), e.y);
      lastTouch = e;
      relay.began(e, view, stoppedMotion);
      if (e.secondary) {
        relay.held(e);
      } else {
        life.cancel(holdTimer);
        holdTimer = life.setTimeout(TouchRelay::kHoldMs, [this] {
          holdTimer = 0;
          if (touching) relay.held(lastTouch);
        });
      }
      return true;
    }
    if (!touching || e.id != touchId) return false;
    lastTouch = e;
    switch (e.phase) {
      case TouchPhase::Moved:
        if (e.secondary) break;
        show(rubberBand(scrollAtStart + (fingerStartY - e.y)));
        tracker.add(timeOf(e), e.y);
        relay.moved(e);
        break;
      case TouchPhase::Ended:
      case TouchPhase::Cancelled: {
        touching = false;
        life.cancel(holdTimer);
        holdTimer = 0;
        const float speed = tracker.releaseSpeed(timeOf(e), e.y);
        if (outOfRange()) {
          startBounce();
        } else if (e.phase == TouchPhase::Ended && std::fabs(speed) >= fling::kMinSpeed) {
          startCoast(speed);
        }
        e.phase == TouchPhase::Ended ? relay.ended(e) : relay.cancelled(e);
        break;
      }
      case TouchPhase::Began:
        break;
    }
    return true;
  }
};

ScrollView::ScrollView(EventLoop& loop, ScrollViewSpec desc)
    : impl_(std::make_unique<Impl>(loop, *this)) {
  setAnchor(0.5f, 0);
  setPosition(desc.centerX, desc.top);
  setSize(desc.width, desc.height);
  setClipsChildren(true);
  auto& background = add<Rectangle>(desc.width, desc.height);
  background.setAnchor(0, 0);
  background.setFill(desc.background);
  background.name = "scrollBackground";
  content_ = &add<Group>();
  content_->name = "scrollContent";
  onTouch = [this](const TouchEvent& e) { return impl_->touch(e); };
  onWheel = [this](float dy) {
    if (!impl_->touching) impl_->glide(dy);
    return true;
  };
}

ScrollView::~ScrollView() = default;

DisplayObject& ScrollView::insertContent(std::unique_ptr<DisplayObject> object) {
  return content_->insert(std::move(object));
}

void ScrollView::registerTouch(DisplayObject& object, RelayHandler handler, RelayHandler onHold) {
  impl_->relay.add(object, std::move(handler), std::move(onHold));
}

float ScrollView::scrollY() const {
  return impl_->scrollY;
}

void ScrollView::scrollTo(float y) {
  impl_->stopMotion();
  impl_->show(std::clamp(y, 0.f, impl_->maxScroll()));
}

bool ScrollView::moving() const {
  return impl_->motion != Impl::Motion::None;
}

float ScrollView::contentHeight() const {
  float lowest = 0;
  for (const auto& child : content_->children()) lowest = std::max(lowest, child->bottomEdge());
  return lowest;
}

}  // namespace drn

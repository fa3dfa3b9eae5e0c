#include "platform/scroll/scroll_view.h"

#include <algorithm>

#include "platform/runtime/event_loop.h"
#include "platform/scroll/touch_relay.h"
#include "platform/transition/transitions.h"

namespace drn {
namespace {

constexpr int64_t kBounceMs = 400;
// Past an end the content follows the finger at this fraction of its movement.
constexpr float kOverscrollFactor = 0.5f;

}  // namespace

// Scrolling by touch, phase by phase:
//
//   began      inside the box: claims the touch, stops a bounce, remembers the offset
//   moved      offset = start offset - finger's vertical travel; beyond [0, max] only half of
//              the travel past the end counts
//   ended/
//   cancelled  an offset out of range eases back into it over kBounceMs on the loop clock
//
// The relay runs beside this on every phase of the touch it claimed.
struct ScrollView::Impl {
  EventLoop& loop;
  ScrollView& view;
  TouchRelay relay;
  float scrollY = 0;

  bool touching = false;
  int touchId = 0;
  float fingerStartY = 0, scrollAtStart = 0;

  struct Bounce {
    float from = 0, to = 0;
    int64_t startMs = 0;
  };
  std::optional<Bounce> bounce;
  int hookId = 0;

  Impl(EventLoop& l, ScrollView& v) : loop(l), view(v) {}
  ~Impl() { stopBounce(); }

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

  void startBounce() {
    const float target = std::clamp(scrollY, 0.f, maxScroll());
    if (target == scrollY) return;
    bounce = Bounce{scrollY, target, loop.clock().nowMs()};
    if (hookId) return;
    // The hook may outlive the view by a turn (the loop iterates a copy of its hooks).
    hookId = loop.addHook([h = view.handle<ScrollView>()] {
      if (ScrollView* v = h.get()) v->impl_->stepBounce();
    });
  }

  void stopBounce() {
    bounce.reset();
    if (hookId) loop.removeHook(hookId);
    hookId = 0;
  }

  void stepBounce() {
    if (!bounce) return stopBounce();
    const float t = std::min(1.f, float(loop.clock().nowMs() - bounce->startMs) / kBounceMs);
    if (t >= 1) {
      show(bounce->to);
      return stopBounce();
    }
    show(bounce->from + (bounce->to - bounce->from) * easing::outQuad(t));
  }

  bool touch(const TouchEvent& e) {
    if (e.phase == TouchPhase::Began) {
      if (touching || !view.contentBounds().contains({e.x, e.y})) return false;
      touching = true;
      touchId = e.id;
      stopBounce();
      fingerStartY = e.y;
      scrollAtStart = scrollY;
      relay.began(e, view);
      return true;
    }
    if (!touching || e.id != touchId) return false;
    switch (e.phase) {
      case TouchPhase::Moved:
        show(rubberBand(scrollAtStart + (fingerStartY - e.y)));
        relay.moved(e);
        break;
      case TouchPhase::Ended:
      case TouchPhase::Cancelled:
        touching = false;
        startBounce();
        e.phase == TouchPhase::Ended ? relay.ended(e) : relay.cancelled(e);
        break;
      case TouchPhase::Began:
        break;
    }
    return true;
  }
};

ScrollView::ScrollView(EventLoop& loop, Input& /*input*/, ScrollViewSpec desc)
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
    scrollTo(scrollY() + dy);
    return true;
  };
}

ScrollView::~ScrollView() = default;

DisplayObject& ScrollView::insertContent(std::unique_ptr<DisplayObject> object) {
  return content_->insert(std::move(object));
}

void ScrollView::registerTouch(DisplayObject& object, RelayHandler handler) {
  impl_->relay.add(object, std::move(handler));
}

float ScrollView::scrollY() const {
  return impl_->scrollY;
}

void ScrollView::scrollTo(float y) {
  impl_->stopBounce();
  impl_->show(std::clamp(y, 0.f, impl_->maxScroll()));
}

float ScrollView::contentHeight() const {
  float lowest = 0;
  for (const auto& child : content_->children()) lowest = std::max(lowest, child->bottomEdge());
  return lowest;
}

}  // namespace drn

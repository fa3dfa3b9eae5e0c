#include "platform/input/input.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/display/stage.h"
#include "platform/input/hit_test.h"
#include "platform/runtime/check.h"

namespace drn {

// Delivery of one touch:
//
//   began      offered top down to the objects under the point; each one sees it; the first
//              that returns true claims the touch and becomes its focus (no one below sees it)
//   later      to the focus alone, wherever the point now is; when nobody has claimed it, offered
//              top down again at the new point, the first claimer becoming the focus
//   ended/
//   cancelled  the touch is forgotten after delivery
//
// An object that declines sees no later phase unless it is under the point of an unclaimed touch
// again: a scroll container's relay (touch_relay.h) is how objects that claim nothing follow a
// touch to its end. An object that has been removed (its handle expired) is skipped; a removed
// focus ends the focus quietly.
struct Input::Impl {
  Stage& stage;
  Handle<DisplayObject> modalRoot;
  struct Touch {
    bool secondary = false;
    float xStart = 0, yStart = 0;
    float x = 0, y = 0;
    int64_t timeMs = kTimeOfHandling;  // of the phase being delivered
    Handle<DisplayObject> focus;
    bool claimed = false;  // a focus was set; once it is removed the touch goes nowhere else
  };
  std::map<int, Touch> touches;
  int delivering = 0;  // depth of began/later calls in progress
  std::vector<Handle<DisplayObject>> cancelRoots;

  explicit Impl(Stage& s) : stage(s) {}

  // Counts a delivery; the cancellations asked for meanwhile are applied when the outermost ends.
  struct Delivery {
    Impl& impl;
    explicit Delivery(Impl& i) : impl(i) { ++impl.delivering; }
    ~Delivery() {
      if (--impl.delivering == 0) impl.applyCancels();
    }
  };

  static bool within(const DisplayObject* o, const DisplayObject* root) {
    for (; o; o = o->parent())
      if (o == root) return true;
    return false;
  }

  void applyCancels() {
    while (!cancelRoots.empty()) {
      auto roots = std::exchange(cancelRoots, {});
      std::vector<int> ids;
      for (const auto& [id, t] : touches) ids.push_back(id);
      for (const auto& rootHandle : roots) {
        DisplayObject* root = rootHandle.get();
        if (!root) continue;
        for (int id : ids) cancelHeld(id, root);
      }
    }
  }

  // Detaches touch `id` from its focus when that lies under `root`, handing it a "cancelled".
  void cancelHeld(int id, DisplayObject* root) {
    Touch* t = find(id);
    if (!t || !within(t->focus.get(), root)) return;
    Handle<DisplayObject> dropped = std::exchange(t->focus, {});
    t->claimed = true;  // claimed by what is gone: the touch's later phases go nowhere
    TouchEvent e = eventFor(*t, TouchPhase::Cancelled, id);
    e.timeMs = kTimeOfHandling;  // cancelled by the app, now
    Delivery d(*this);
    offer(dropped.get(), e);
  }

  TouchEvent eventFor(const Touch& t, TouchPhase phase, int id) const {
    TouchEvent e;
    e.phase = phase;
    e.x = t.x;
    e.y = t.y;
    e.xStart = t.xStart;
    e.yStart = t.yStart;
    e.id = id;
    e.timeMs = t.timeMs;
    e.secondary = t.secondary;
    return e;
  }

  // Calls the handler of `object` if it is still in the tree and still has one.
  static bool offer(DisplayObject* object, TouchEvent e) {
    if (!object || object->removed() || !object->onTouch) return false;
    e.target = object;
    DRN_DEBUG_CHECK(!object->stage() || !object->stage()->inDrawWalk(),
                    "a touch handler ran during a draw walk");
    // Copied so that a handler which replaces or clears itself keeps running safely.
    auto handler = object->onTouch;
    return handler(e);
  }

  Touch* find(int id) {
    auto it = touches.find(id);
    return it == touches.end() ? nullptr : &it->second;
  }

  // Offers top down at the touch's point; returns the claimer, if any.
  DisplayObject* offerTopDown(int id, TouchPhase phase) {
    Touch* t = find(id);
    if (!t) return nullptr;
    auto hits = hitTest(stage, {t->x, t->y}, modalRoot.get(), HitWant::Touch);
    for (auto& h : hits) {
      DisplayObject* o = h.get();
      if (!o) continue;
      t = find(id);
      if (!t) return nullptr;
      TouchEvent e = eventFor(*t, phase, id);
      if (offer(o, e)) return o;
      t = find(id);
      if (!t) return nullptr;
      // A handler that set the focus explicitly ends the search as a claim does.
      if (t->focus) return t->focus.get();
    }
    return nullptr;
  }

  void began(float x, float y, int id, int64_t timeMs, bool secondary) {
    Delivery d(*this);
    Touch fresh;
    fresh.secondary = secondary;
    fresh.xStart = fresh.x = x;
    fresh.yStart = fresh.y = y;
    fresh.timeMs = timeMs;
    touches[id] = std::move(fresh);
    DisplayObject* claimer = offerTopDown(id, TouchPhase::Began);
    Touch* t = find(id);
    if (!t) return;
    if (claimer && !t->focus) t->focus = claimer->handle();
    t->claimed = static_cast<bool>(t->focus);
  }

  void later(float x, float y, int id, TouchPhase phase, int64_t timeMs) {
    Delivery d(*this);
    Touch* t = find(id);
    if (!t) return;  // no touch of that id began (or it already ended)
    t->x = x;
    t->y = y;
    t->timeMs = timeMs;
    if (DisplayObject* focus = t->focus.get()) {
      offer(focus, eventFor(*t, phase, id));
    } else if (!t->claimed) {
      DisplayObject* claimer = offerTopDown(id, phase);
      t = find(id);
      if (t && claimer && !t->focus) t->focus = claimer->handle();
      if (t) t->claimed = static_cast<bool>(t->focus);
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) touches.erase(id);
  }
};

Input::Input(Stage& stage) : impl_(std::make_unique<Impl>(stage)) {}
Input::~Input() = default;

void Input::began(float x, float y, int id, int64_t timeMs) {
  impl_->began(x, y, id, timeMs, false);
}
void Input::secondaryBegan(float x, float y, int id, int64_t timeMs) {
  impl_->began(x, y, id, timeMs, true);
}
void Input::moved(float x, float y, int id, int64_t timeMs) {
  impl_->later(x, y, id, TouchPhase::Moved, timeMs);
}
void Input::ended(float x, float y, int id, int64_t timeMs) {
  impl_->later(x, y, id, TouchPhase::Ended, timeMs);
}

void Input::cancelled(int id, int64_t timeMs) {
  Impl::Touch* t = impl_->find(id);
  if (!t) return;
  impl_->later(t->x, t->y, id, TouchPhase::Cancelled, timeMs);
}

void Input::wheel(float x, float y, float dy) {
  auto hits = hitTest(impl_->stage, {x, y}, impl_->modalRoot.get(), HitWant::Wheel);
  for (auto& h : hits) {
    DisplayObject* o = h.get();
    if (!o || !o->onWheel) continue;
    auto handler = o->onWheel;
    if (handler(dy)) return;
  }
}

void Input::cancelWithin(DisplayObject& root) {
  impl_->cancelRoots.push_back(root.handle());
  if (impl_->delivering == 0) impl_->applyCancels();
}

void Input::setModalRoot(DisplayObject* root) {
  impl_->modalRoot = root ? root->handle() : Handle<DisplayObject>();
}

void Input::setFocus(int id, DisplayObject* object) {
  Impl::Touch* t = impl_->find(id);
  if (!t) return;
  t->focus = object ? object->handle() : Handle<DisplayObject>();
  t->claimed = object != nullptr;
}

}  // namespace drn

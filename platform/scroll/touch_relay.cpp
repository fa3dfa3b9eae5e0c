/*
 * Copies the entries under a beginning touch into a noted list and sends the touch's later phases
 * to that list, so an object registered meanwhile gets nothing of it. `began` has to come first,
 * since it resets the start point, flags and noted list that the other phases read. Handlers run
 * from a list local to the call, and each handle is read again just before its handler, because an
 * earlier handler may have removed the object.
 */
#include "platform/scroll/touch_relay.h"

#include <algorithm>
#include <cmath>

namespace drn {
namespace {

bool isInside(const DisplayObject& object, const DisplayObject& container) {
  // Starts at the parent, so the container does not count as inside itself.
  for (const DisplayObject* o = object.parent(); o; o = o->parent())
    if (o == &container) return true;
  return false;
}

}  // namespace

void TouchRelay::add(DisplayObject& object, Handler handler, Handler onHold) {
  ++visited_;
  // The index stored for a new object is the slot the push_back below fills; for a known address
  // the map keeps its old slot, which is overwritten.
  auto [at, fresh] = indexOf_.try_emplace(&object, registered_.size());
  if (!fresh) {
    registered_[at->second] = {object.handle(), std::move(handler), std::move(onHold)};
    return;
  }
  registered_.push_back({object.handle(), std::move(handler), std::move(onHold)});
  constexpr size_t kFewestBeforeSweep = 64;
  // If 50 entries survive a sweep, the next runs at 100; if 10 survive, at 64.
  if (registered_.size() >= std::max(2 * keptAtSweep_, kFewestBeforeSweep)) sweep();
}

void TouchRelay::sweep() {
  visited_ += registered_.size();
  std::erase_if(registered_, [](const Entry& e) { return !e.object; });
  indexOf_.clear();
  // Erasing shifts the later entries down, so every stored index has to be rebuilt. Noted entries
  // are copies and stay valid.
  for (size_t k = 0; k < registered_.size(); ++k) indexOf_.emplace(registered_[k].object.get(), k);
  keptAtSweep_ = registered_.size();
}

void TouchRelay::began(const TouchEvent& event, const DisplayObject& container, bool stopsMotion) {
  // Entries of removed objects are skipped here and dropped by the next sweep.
  visited_ += registered_.size();
  drag_ = stopsMotion;
  held_ = false;
  xStart_ = event.x;
  yStart_ = event.y;
  noted_.clear();
  const Point at{event.x, event.y};
  if (container.contentBounds().contains(at)) {
    for (const auto& e : registered_) {
      const DisplayObject* o = e.object.get();
      if (o && isInside(*o, container) && o->contentBounds().contains(at)) noted_.push_back(e);
    }
  }
  // A copy: a handler may register objects or touch the relay's lists.
  pass(std::vector<Entry>(noted_), event);
}

void TouchRelay::track(const TouchEvent& event) {
  // Each axis is compared alone and strictly: a move of (10, 10) is still a tap, (11, 0) is a
  // drag.
  if (std::fabs(event.x - xStart_) > kTapTolerance || std::fabs(event.y - yStart_) > kTapTolerance)
    drag_ = true;
}

void TouchRelay::moved(const TouchEvent& event) {
  track(event);
  pass(std::vector<Entry>(noted_), event);
}

void TouchRelay::held(const TouchEvent& event) {
  if (drag_ || held_ || noted_.empty()) return;
  held_ = true;
  TouchEvent relayed = event;
  relayed.xStart = xStart_;
  relayed.yStart = yStart_;
  for (const auto& e : std::vector<Entry>(noted_)) {
    DisplayObject* o = e.object.get();
    if (!o || !e.onHold) continue;
    relayed.target = o;
    e.onHold(relayed);
  }
}

void TouchRelay::ended(const TouchEvent& event) {
  // A release away from the start counts as movement even when no "moved" came before it.
  track(event);
  auto last = std::move(noted_);
  // A moved-from vector has no promised content; clearing it makes sure handlers called below find
  // nothing noted.
  noted_.clear();
  if (!held_) return pass(last, event);
  TouchEvent cancelled = event;
  cancelled.phase = TouchPhase::Cancelled;
  pass(last, cancelled);
}

void TouchRelay::cancelled(const TouchEvent& event) {
  auto last = std::move(noted_);
  noted_.clear();
  pass(last, event);
}

void TouchRelay::pass(const std::vector<Entry>& to, const TouchEvent& event) const {
  TouchEvent relayed = event;
  relayed.xStart = xStart_;
  relayed.yStart = yStart_;
  relayed.isDrag = drag_;
  for (const auto& e : to) {
    DisplayObject* o = e.object.get();
    if (!o || !e.handler) continue;
    relayed.target = o;
    e.handler(relayed);
  }
}

}  // namespace drn

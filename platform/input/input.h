#pragma once
// Turns pointer events into touch phases and delivers them. Hit testing walks from the top of the
// tree down; the first handler that returns true claims the touch and keeps the focus: later phases
// go to it alone. While an overlay is open only its layer (and what lies above it, such as alerts)
// is hit-tested. `began`, `moved`, `ended`, `cancelled` are in content units.
#include <functional>
#include <memory>

#include "platform/display/handle.h"
#include "platform/input/touch.h"

namespace drn {

class Stage;

class Input {
 public:
  explicit Input(Stage& stage);
  ~Input();

  // One call per pointer event (mouse or finger), in content units, with the time it happened on
  // the loop's clock (or kTimeOfHandling).
  void began(float x, float y, int id = 0, int64_t timeMs = kTimeOfHandling);
  void moved(float x, float y, int id = 0, int64_t timeMs = kTimeOfHandling);
  void ended(float x, float y, int id = 0, int64_t timeMs = kTimeOfHandling);
  void cancelled(int id = 0, int64_t timeMs = kTimeOfHandling);
  // A touch of a secondary button (a right click): every phase of it says so.
  void secondaryBegan(float x, float y, int id = 0, int64_t timeMs = kTimeOfHandling);
  // Mouse wheel at a point: offered to `DisplayObject::onWheel` of the objects under it, top down,
  // until one returns true. `dy` > 0 scrolls content up (towards its end), in content units.
  void wheel(float x, float y, float dy);

  // Restricts hit testing to this subtree (an open modal overlay) and what lies above it; null
  // for the whole stage.
  void setModalRoot(DisplayObject* root);
  // Gives a touch's later phases to `object` (a widget that took a press).
  void setFocus(int id, DisplayObject* object);
  // Cancels what `root` and its descendants hold of the touches in progress: each such focus or
  // listener gets "cancelled" and no later phase of that touch. Asked for while a phase is being
  // delivered, it is applied once that delivery returns, so the phase ends its round first.
  void cancelWithin(DisplayObject& root);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drn

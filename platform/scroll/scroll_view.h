#pragma once
// A vertical scroll container: a clipped area whose content scrolls with a drag or the mouse wheel,
// carries on with the speed of a release and slows to a stop, and bounces at both ends. Children
// inserted into `content()` are placed from the area's top-left corner. Scrolling, phase by phase
// (offset 0 at the top, max = content height - box height):
//
//   began      inside the box: claims the touch; stops any motion (a touch that stops a moving
//              list starts as a drag for the relay); remembers the offset; starts the relay's
//              hold timer (a secondary button's touch is held at once, and scrolls nothing)
//   moved      offset = start offset - the finger's vertical travel; beyond [0, max] only half of
//              the travel past the end counts
//   ended      beyond [0, max]: eases back into range over 400 ms; otherwise, released at speed
//              (measured over the drag's last 100 ms, nothing if the finger rested 50 ms): coasts,
//              slowing to 0.998 of its speed every ms, until it is too slow to see; a coast that
//              runs into an end springs past it and back
//   cancelled  beyond [0, max]: eases back; no coast
//   (timer)    kHoldMs after began, the touch still down: the relay's "held", which it passes
//              only while the touch is no drag
//   wheel      glides to 'where the last glide was heading + the step' within [0, max] over
//              160 ms; ignored while a finger is down
//
// Every motion runs on the loop clock; `scrollTo` ends it at once. The tap-or-drag relay of
// touch_relay.h runs beside this on every phase of the touch the container claimed: registered
// objects get every phase of touches that begin on them, with a drag flag, whatever lies above
// them.
#include <functional>
#include <memory>

#include "platform/display/display_object.h"
#include "platform/input/touch.h"

namespace drn {

class EventLoop;
class Transitions;

struct ScrollViewSpec {
  float centerX = 0, top = 0, width = 0, height = 0;
  Color background = colors::white;
};

class ScrollView : public Group {
 public:
  ScrollView(EventLoop& loop, ScrollViewSpec desc);
  ~ScrollView() override;
  Group& content() { return *content_; }
  // Inserts into the scrolling content at the coordinates the object carries.
  DisplayObject& insertContent(std::unique_ptr<DisplayObject> object);
  using RelayHandler = std::function<void(const TouchEvent&)>;
  // `onHold`: the object's long press (touch_relay.h's "held").
  void registerTouch(DisplayObject& object, RelayHandler handler, RelayHandler onHold = {});
  // Scroll offset: 0 at the top, positive as the content moves up.
  float scrollY() const;
  void scrollTo(float y);
  // True while the content moves on its own (a coast, a spring, a bounce or a wheel glide).
  bool moving() const;
  // Height of the content (the bottom edge of its lowest child).
  float contentHeight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Group* content_ = nullptr;
};

}  // namespace drn

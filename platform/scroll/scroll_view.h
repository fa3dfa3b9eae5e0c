#pragma once
// A vertical scroll container: a clipped area whose content scrolls with a drag or the mouse wheel
// and bounces back at both ends. Children inserted into `content()` are placed from the area's
// top-left corner. Registered objects get every phase of touches that begin on them through the
// relay below, with a drag flag, whatever lies above them:
//
//   began      note every registered object whose bounds contain the point (edges included);
//              clear the drag flag
//   moved      set the drag flag once |dx| or |dy| from the start exceeds 10 units (kept until end)
//   any phase  pass it, with the flag, to every noted object's handler
//   ended/
//   cancelled  forget the noted objects
#include <functional>
#include <memory>

#include "platform/display/display_object.h"
#include "platform/input/touch.h"

namespace drn {

class EventLoop;
class Transitions;
class Input;

struct ScrollViewSpec {
  float centerX = 0, top = 0, width = 0, height = 0;
  Color background = colors::white;
};

class ScrollView : public Group {
 public:
  ScrollView(EventLoop& loop, Input& input, ScrollViewSpec desc);
  ~ScrollView() override;
  Group& content() { return *content_; }
  // Inserts into the scrolling content at the coordinates the object carries.
  DisplayObject& insertContent(std::unique_ptr<DisplayObject> object);
  using RelayHandler = std::function<void(const TouchEvent&)>;
  void registerTouch(DisplayObject& object, RelayHandler handler);
  // Scroll offset: 0 at the top, positive as the content moves up.
  float scrollY() const;
  void scrollTo(float y);
  // Height of the content (the bottom edge of its lowest child).
  float contentHeight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Group* content_ = nullptr;
};

}  // namespace drn

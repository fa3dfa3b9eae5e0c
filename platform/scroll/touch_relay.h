#pragma once
// The tap-or-drag relay of a scroll container: hands every phase of a touch, with a drag flag, to
// the registered objects that lay under the point where the touch began. It is the one way an
// object that claims nothing follows a touch past its beginning: Input hands a touch's later
// phases to its claimer alone.
//
//   phase      noted objects                         drag flag
//   began      every live registered object inside   cleared; set when the touch
//              the container whose bounds contain    stops a moving list (it is a
//              the point (edges included), whatever  drag, not a tap)
//              lies above it
//   moved      unchanged                             set once |dx| or |dy| from the start
//                                                    exceeds the tolerance; never cleared
//   held       unchanged; only their hold handlers   unchanged (held only while clear)
//              get it, once, kHoldMs after began
//              while the flag is still clear (or at
//              once for a secondary button's press)
//   ended      forgotten after the phase is passed   as for moved, then gone with the touch;
//              (as cancelled once held)              after a hold, passed as cancelled
//   cancelled  forgotten after the phase is passed   unchanged
//
// Every phase goes to each noted object's handler (target = that object) in no fixed order;
// objects removed since "began" are skipped. A touch that was held ends as cancelled, so a long
// press is never also a tap.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/display/display_object.h"
#include "platform/input/touch.h"

namespace drn {

class TouchRelay {
 public:
  static constexpr float kTapTolerance = 10;
  // How long a touch rests within the tap tolerance before it is a long press.
  static constexpr int64_t kHoldMs = 500;
  using Handler = std::function<void(const TouchEvent&)>;

  // Registering an object again replaces its handlers. `onHold` (optional) gets the "held" phase.
  // Costs the same however many objects are registered already.
  void add(DisplayObject& object, Handler handler, Handler onHold = {});

  // `container` is the scroll container: only objects inside it are noted. `stopsMotion`: the
  // touch caught the container's content moving on its own.
  void began(const TouchEvent& event, const DisplayObject& container, bool stopsMotion = false);
  void moved(const TouchEvent& event);
  // The scroll container's hold timer ran out, or a secondary button was pressed: `event` is the
  // touch as it stands.
  void held(const TouchEvent& event);
  void ended(const TouchEvent& event);
  void cancelled(const TouchEvent& event);

  bool dragging() const { return drag_; }
  bool wasHeld() const { return held_; }
  size_t notedCount() const { return noted_.size(); }
  // Registered entries looked at so far, by registration and by touches: what the relay costs.
  size_t entriesVisited() const { return visited_; }

 private:
  struct Entry {
    Handle<DisplayObject> object;
    Handler handler;
    Handler onHold;
  };
  void track(const TouchEvent& event);
  // Drops the entries of removed objects and re-indexes the rest.
  void sweep();
  void pass(const std::vector<Entry>& to, const TouchEvent& event) const;

  std::vector<Entry> registered_;
  // Where each registered object's entry sits in `registered_`. An address whose entry's object
  // is gone may have been reused by a new object: its entry is then taken over.
  std::unordered_map<const DisplayObject*, size_t> indexOf_;
  // Entries kept by the last sweep: the next one runs once the list has doubled past it, so
  // sweeping costs a constant share of each registration.
  size_t keptAtSweep_ = 0;
  std::vector<Entry> noted_;
  size_t visited_ = 0;
  bool drag_ = false;
  bool held_ = false;
  float xStart_ = 0, yStart_ = 0;
};

}  // namespace drn

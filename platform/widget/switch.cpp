/*
 * Draws a two-state switch from a track and a thumb, and flips it when a touch begins. `on_` alone
 * decides the look: setState changes it and redraw repaints both children, using colours taken
 * from the theme at construction.
 */
#include "platform/widget/widgets.h"

#include "platform/input/input.h"
#include "platform/input/touch.h"

namespace drn {
namespace {
constexpr float kTrackWidth = 50, kTrackHeight = 30, kThumbInset = 2;
}

Switch::Switch(Display&, Input& input, const Theme& theme, std::string id, bool initiallyOn)
    : id_(std::move(id)), on_(initiallyOn), look_(theme.look()), input_(input) {
  setSize(kTrackWidth, kTrackHeight);
  setAnchor(0.5f, 0.5f);
  auto& track = add<Rectangle>(kTrackWidth, kTrackHeight, kTrackHeight / 2);
  track.setPosition(kTrackWidth / 2, kTrackHeight / 2);
  track.name = "track";
  // 30 less an inset of 2 on both sides leaves 26; a corner radius of 13 makes it a circle.
  const float thumb = kTrackHeight - 2 * kThumbInset;
  auto& knob = add<Rectangle>(thumb, thumb, thumb / 2);
  knob.name = "thumb";
  redraw();
  onTouch = [this](const TouchEvent& e) { return handleTouch(e); };
}

void Switch::setState(bool on) {
  if (on == on_) return;
  on_ = on;
  redraw();
}

void Switch::redraw() {
  // Children are found by index, so the constructor must add the track before the thumb.
  DisplayObject& track = *children()[0];
  DisplayObject& thumb = *children()[1];
  track.setFill(on_ ? look_.switchTrackOn : look_.switchTrackOff);
  thumb.setFill(look_.switchThumb);
  const float half = kTrackHeight / 2;
  // The thumb's centre is at x = 15 when off and 50 - 15 = 35 when on.
  thumb.setPosition(on_ ? kTrackWidth - half : half, half);
}

// The press acts when it begins: the handler reads the old state, then the switch flips. The
// rest of the touch is claimed and changes nothing.
bool Switch::handleTouch(const TouchEvent& e) {
  if (e.phase != TouchPhase::Began) return true;
  input_.setFocus(e.id, this);
  if (onPress) {
    auto handler = onPress;
    handler(*this);
  }
  // `on_` is read after the handler, so a state the handler sets is itself flipped.
  setState(!on_);
  return true;
}

}  // namespace drn

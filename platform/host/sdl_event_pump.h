#pragma once
// Drains SDL's event queue into the app: quitting, touches (a held left mouse button counts as a
// touch, fingers as their own touches), the wheel, and window size changes. Coordinates become
// content units through the window's scaling of the device screen and the screen's metrics, and
// each touch phase keeps the time SDL stamped it with, so samples drained together stay apart.
#include <cstdint>
#include <functional>
#include <map>

union SDL_Event;

namespace drn {

class Display;
class EventLoop;
class Input;

class SdlEventPump {
 public:
  SdlEventPump(EventLoop& loop, Display& display, Input& input);
  void poll();
  // One event taken from SDL's queue elsewhere (the host's wait).
  void handle(const SDL_Event& event);
  // Whether the window went to another screen (or another mode) since the last call.
  bool takeScreenChanged();
  // The back key (Escape on a desktop, a phone's back key) released after its press.
  std::function<void()> onBack;

 private:
  // Window coordinates (SDL's logical points) to pixels of the window's drawable.
  void windowToPixels(uint32_t windowId, float& x, float& y) const;
  // The drawable's pixels to the device screen's, through the scaling the window shows it with.
  void drawableToScreen(float& x, float& y) const;
  void pixelsToContent(float& x, float& y) const;
  int touchIdFor(int64_t fingerId);
  // An SDL event's stamp on the loop's clock: as long before now as the event is old.
  int64_t loopTimeOf(uint32_t ticks) const;

  EventLoop& loop_;
  Display& display_;
  Input& input_;
  bool mouseDown_ = false;
  bool screenChanged_ = false;
  bool backDown_ = false;              // a press of the back key seen, its release not yet
  uint8_t mouseButton_ = 0;            // the button whose touch is down
  float pointerX_ = 0, pointerY_ = 0;  // content units, for the wheel
  std::map<int64_t, int> fingerTouches_;
  int nextFingerTouch_ = 1;
};

}  // namespace drn

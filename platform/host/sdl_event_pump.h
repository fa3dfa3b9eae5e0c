#pragma once
// Drains SDL's event queue into the app: quitting, touches (a held left mouse button counts as a
// touch, fingers as their own touches), the wheel, and window size changes. Coordinates become
// content units through the window's scaling of the device screen and the screen's metrics.
#include <cstdint>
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

 private:
  void handle(const SDL_Event& event);
  // Window coordinates (SDL's logical points) to pixels of the window's drawable.
  void windowToPixels(uint32_t windowId, float& x, float& y) const;
  // The drawable's pixels to the device screen's, through the scaling the window shows it with.
  void drawableToScreen(float& x, float& y) const;
  void pixelsToContent(float& x, float& y) const;
  int touchIdFor(int64_t fingerId);

  EventLoop& loop_;
  Display& display_;
  Input& input_;
  bool mouseDown_ = false;
  float pointerX_ = 0, pointerY_ = 0;  // content units, for the wheel
  std::map<int64_t, int> fingerTouches_;
  int nextFingerTouch_ = 1;
};

}  // namespace drn

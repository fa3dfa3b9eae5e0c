#include "platform/host/sdl_event_pump.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

#include "platform/display/display.h"
#include "platform/input/input.h"
#include "platform/runtime/event_loop.h"

namespace drn {

namespace {
constexpr int kMouseTouch = 0;  // fingers get ids from 1
// One wheel notch scrolls about a ninth of the dashboard's list, as a browser's does its page.
constexpr float kWheelNotchUnits = 60;
}  // namespace

SdlEventPump::SdlEventPump(EventLoop& loop, Display& display, Input& input)
    : loop_(loop), display_(display), input_(input) {}

void SdlEventPump::poll() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
}

bool SdlEventPump::takeScreenChanged() {
  return std::exchange(screenChanged_, false);
}

void SdlEventPump::windowToPixels(uint32_t windowId, float& x, float& y) const {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  if (!window) return;
  int winW = 0, winH = 0;
  SDL_GetWindowSize(window, &winW, &winH);
  int pixW = 0, pixH = 0;
  SDL_Renderer* renderer = SDL_GetRenderer(window);
  if (!renderer || SDL_GetRendererOutputSize(renderer, &pixW, &pixH) != 0) return;
  // On high-density desktops the drawable has more pixels than the window has points.
  if (winW > 0) x *= static_cast<float>(pixW) / winW;
  if (winH > 0) y *= static_cast<float>(pixH) / winH;
}

void SdlEventPump::drawableToScreen(float& x, float& y) const {
  const Display::Presentation& p = display_.presentation();
  const ScreenMetrics& m = display_.metrics();
  if (p.screen.w <= 0 || p.screen.h <= 0) return;
  x = (x - static_cast<float>(p.screen.x)) * static_cast<float>(m.pixelWidth) / p.screen.w;
  y = (y - static_cast<float>(p.screen.y)) * static_cast<float>(m.pixelHeight) / p.screen.h;
}

void SdlEventPump::pixelsToContent(float& x, float& y) const {
  const ScreenMetrics& m = display_.metrics();
  float scale = m.scale > 0 ? m.scale : 1;
  x = m.originX + x / scale;
  y = m.originY + y / scale;
}

int64_t SdlEventPump::loopTimeOf(uint32_t ticks) const {
  const int64_t now = loop_.clock().nowMs();
  if (ticks == 0) return now;
  // SDL stamps events with its millisecond ticks, which wrap after 49 days: the age is the
  // difference taken modulo that.
  const int64_t age = static_cast<int32_t>(SDL_GetTicks() - ticks);
  return now - std::max<int64_t>(0, age);
}

int SdlEventPump::touchIdFor(int64_t fingerId) {
  auto [it, inserted] = fingerTouches_.try_emplace(fingerId, nextFingerTouch_);
  if (inserted) ++nextFingerTouch_;
  return it->second;
}

void SdlEventPump::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      loop_.quit(0);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Touch screens also send synthesised mouse events; the finger events already cover them.
      // The right button makes a secondary touch: a long press at once, on a desktop.
      const Uint8 button = event.button.button;
      if (event.button.which == SDL_TOUCH_MOUSEID ||
          (button != SDL_BUTTON_LEFT && button != SDL_BUTTON_RIGHT))
        return;
      float x = static_cast<float>(event.button.x), y = static_cast<float>(event.button.y);
      windowToPixels(event.button.windowID, x, y);
      drawableToScreen(x, y);
      pixelsToContent(x, y);
      pointerX_ = x;
      pointerY_ = y;
      const int64_t at = loopTimeOf(event.button.timestamp);
      // One button's touch at a time: another pressed meanwhile is not a touch of its own.
      if (event.type == SDL_MOUSEBUTTONDOWN && !mouseDown_) {
        mouseDown_ = true;
        mouseButton_ = button;
        if (button == SDL_BUTTON_RIGHT)
          input_.secondaryBegan(x, y, kMouseTouch, at);
        else
          input_.began(x, y, kMouseTouch, at);
      } else if (event.type == SDL_MOUSEBUTTONUP && mouseDown_ && button == mouseButton_) {
        mouseDown_ = false;
        input_.ended(x, y, kMouseTouch, at);
      }
      return;
    }
    case SDL_MOUSEMOTION: {
      if (event.motion.which == SDL_TOUCH_MOUSEID) return;
      float x = static_cast<float>(event.motion.x), y = static_cast<float>(event.motion.y);
      windowToPixels(event.motion.windowID, x, y);
      drawableToScreen(x, y);
      pixelsToContent(x, y);
      pointerX_ = x;
      pointerY_ = y;
      if (mouseDown_) input_.moved(x, y, kMouseTouch, loopTimeOf(event.motion.timestamp));
      return;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return;
      // SDL counts notches, positive away from the user, which shows what lies above: the
      // content moves down. Touchpads give fractions of a notch.
      float dy = -event.wheel.preciseY * kWheelNotchUnits;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      input_.wheel(pointerX_, pointerY_, dy);
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are fractions of the window, which the drawable fills.
      const Display::Presentation& p = display_.presentation();
      float x = event.tfinger.x * static_cast<float>(p.windowWidth);
      float y = event.tfinger.y * static_cast<float>(p.windowHeight);
      drawableToScreen(x, y);
      pixelsToContent(x, y);
      int id = touchIdFor(event.tfinger.fingerId);
      const int64_t at = loopTimeOf(event.tfinger.timestamp);
      if (event.type == SDL_FINGERDOWN) {
        input_.began(x, y, id, at);
      } else if (event.type == SDL_FINGERMOTION) {
        input_.moved(x, y, id, at);
      } else {
        input_.ended(x, y, id, at);
        fingerTouches_.erase(event.tfinger.fingerId);
      }
      return;
    }
    // Some renderers (Direct3D, and mobile ones when the app goes to the background) lose what
    // their render targets held, and the frame kept between frames with it.
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      display_.redrawAll();
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keycode key = event.key.keysym.sym;
      if (key != SDLK_ESCAPE && key != SDLK_AC_BACK) return;
      // A phone acts on the key's release, once for a press however long it is held.
      if (event.type == SDL_KEYDOWN) {
        backDown_ = true;
      } else if (std::exchange(backDown_, false) && onBack) {
        onBack();
      }
      return;
    }
    case SDL_DISPLAYEVENT:
      screenChanged_ = true;
      return;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) screenChanged_ = true;
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        SDL_Window* window = SDL_GetWindowFromID(event.window.windowID);
        SDL_Renderer* renderer = window ? SDL_GetRenderer(window) : nullptr;
        int w = 0, h = 0;
        if (renderer && SDL_GetRendererOutputSize(renderer, &w, &h) == 0 && w > 0 && h > 0)
          display_.resize(w, h);
      }
      return;
    default:
      return;
  }
}

}  // namespace drn

#pragma once
// Headless frames, flushed to a CPU OpenGL driver, kept from piling up. The driver rasterises a
// flushed frame on its own threads while the next one is drawn, and nothing waits for it when no
// window shows the frame: on a busy machine flushed frames queue up, each holding the scene it
// binned (megabytes for a screen of pictures). A window's swap waits for the frame before; so
// does this, so at most one flushed frame is being rasterised while the next is drawn.
#include <SDL2/SDL.h>

#include <memory>

namespace drn {

struct GlFrameFences;

class FrameThrottle {
 public:
  // With SDL's OpenGL renderer current in `window`; without fences in its context, flushes only.
  FrameThrottle(SDL_Window* window, SDL_Renderer* sdl);
  ~FrameThrottle();
  FrameThrottle(const FrameThrottle&) = delete;
  FrameThrottle& operator=(const FrameThrottle&) = delete;

  // Flushes the frame just drawn, then waits until the frame flushed before it is finished.
  void frameDrawn();

 private:
  std::unique_ptr<GlFrameFences> gl_;
};

}  // namespace drn

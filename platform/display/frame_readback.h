#pragma once
// Reading a frame back without making the drawing thread wait for it. With SDL's OpenGL renderer
// the frame is read into a pixel buffer object, which the driver fills behind the calls that come
// next (drawing the next frame, say), and a fence marks the end of the read; taking the pixels
// waits only for what is left of it. With any other renderer the frame is read at once.
#include <SDL2/SDL.h>

#include <functional>
#include <memory>

namespace drn {

struct PixelBuffer;
struct GlReadback;

// The pixels of one frame on their way back. Taken once; one that is never taken gives its buffer
// back to the display when it goes.
class PendingFrame {
 public:
  PendingFrame() = default;
  ~PendingFrame();
  PendingFrame(PendingFrame&& other) noexcept;
  PendingFrame& operator=(PendingFrame&& other) noexcept;
  PendingFrame(const PendingFrame&) = delete;
  PendingFrame& operator=(const PendingFrame&) = delete;

  // Whether a read was started and not yet taken.
  explicit operator bool() const { return gl_ != nullptr || read_ != nullptr; }
  // Waits for the read to end and puts the frame into `into`, made the frame's size (a buffer of
  // that size already is reused as it is). False when the frame could not be read.
  bool take(PixelBuffer& into);

 private:
  friend class FrameReadback;
  void release();
  std::shared_ptr<GlReadback> gl_;  // set while an OpenGL read is under way
  int slot_ = -1;
  int width_ = 0, height_ = 0;
  std::shared_ptr<PixelBuffer> read_;  // a frame read at once
};

class FrameReadback {
 public:
  // `window` and `sdl` are the display's; `rendererAlive` turns false when the renderer goes.
  FrameReadback(SDL_Window* window, SDL_Renderer* sdl, std::shared_ptr<const bool> rendererAlive);
  ~FrameReadback();
  FrameReadback(const FrameReadback&) = delete;
  FrameReadback& operator=(const FrameReadback&) = delete;

  // Whether reads go through pixel buffer objects (OpenGL with what they need).
  bool asynchronous() const { return gl_ != nullptr; }
  // Starts reading `target`, a render-target texture of `width` x `height` ABGR8888 pixels that
  // holds a finished frame. Without OpenGL, `readNow` reads it at once.
  PendingFrame start(SDL_Texture* target, int width, int height,
                     const std::function<std::shared_ptr<PixelBuffer>()>& readNow);

 private:
  SDL_Renderer* sdl_;
  std::shared_ptr<GlReadback> gl_;
};

}  // namespace drn

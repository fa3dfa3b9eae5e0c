#pragma once
// The display service: the stage, the screen metrics, fonts, the app's resources and the renderer
// behind them. One per running app; the desktop build draws through SDL's renderer into a window
// or, headless, into an offscreen one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display/content_area.h"
#include "platform/display/frame_readback.h"
#include "platform/display/metrics.h"
#include "platform/display/stage.h"
#include "platform/text/fonts.h"

namespace drn {

class EventLoop;

struct DisplayOptions {
  bool headless = false;
  int pixelWidth = 1080, pixelHeight = 2340;
  std::string title{};         // the window's
  std::string resourcesDir{};  // where backG.png, assets/images/ and the font live
  int decodeThreads = 0;       // 0: a small pool sized to the machine
  ContentArea content{};       // the app's logical screen; required
  // Bytes of decoded pictures and rendered texts held near the screen; 0: four screens' worth.
  size_t pixelBudget = 0;
};

// A windowed display found no screen to open its window on: no display answered, or the only
// video drivers left draw nowhere. The message says why.
struct NoWindowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

class Display {
 public:
  Display(EventLoop& loop, DisplayOptions options);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  Stage& stage();
  const ScreenMetrics& metrics() const;
  Fonts& fonts();
  // Full path of a resource name such as "assets/images/x.png", using the "@2x"/"@4x" variant the
  // scale asks for when that file exists, else the plain one.
  std::string resourcePath(const std::string& name) const;
  const std::string& resourcesDir() const;
  // The brand font shipped with the app.
  Font brandFont() const;

  // Draws a frame if the stage is dirty. Returns whether it drew.
  bool renderIfDirty();
  // Draws a frame now.
  void render();
  int framesDrawn() const;
  // The device pixels the last frame drew again: all of them for a whole frame, none when the
  // stage changed nothing that shows. Between frames the screen keeps its pixels elsewhere.
  PixelRect lastRedrawn() const;
  // The next frame, due at once, is drawn whole: for when the system has lost the pixels kept
  // between frames.
  void redrawAll();
  // Whether frames leave out what lies wholly under an opaque picture drawn above it (they do,
  // except on SDL's software renderer); the pixels are the same either way. The next frame is
  // drawn whole.
  void setPassesOverHidden(bool on);
  // The drawing operations the last frame was made of, drawn again or not.
  size_t lastFrameOperations() const;
  // How long each frame drawn since the last call took to draw and present, in milliseconds,
  // oldest first.
  std::vector<double> takeFrameTimes();
  // The last frame drawn, in device pixels.
  std::shared_ptr<PixelBuffer> readPixels();
  // The same, read back without waiting for it where the renderer allows (frame_readback.h):
  // frames drawn meanwhile do not change it, and take() has the pixels.
  PendingFrame readPixelsLater();
  bool saveScreenshot(const std::string& pngPath);

  // The whole screen as shown, as a picture object the size of the visible area (not attached).
  // `shrink` > 1 reads it back at 1/shrink of the pixels in each direction, scaled on the
  // renderer: what is about to be blurred wide needs no more, and the read-back is the slow part.
  std::unique_ptr<Image> captureScreen(int shrink = 1);
  // Gaussian blur of a captured picture, computed off the event thread; the picture shows the
  // capture until the blurred pixels arrive. `size` (the kernel's extent) and `sigma` are in
  // content units, turned into the picture's pixels. A wide blur arrives at a reduced
  // resolution and is drawn scaled up to the picture's size.
  void blur(Image& image, int size, float sigma);

  // Starts decoding a picture from a file at once, at its size on the screen, instead of at the
  // next frame that finds it near the screen: for what the next frame shows or asks for, made
  // among many other objects. One it only finds near is asked for while the pixel budget has
  // room, as that frame would.
  enum class Shown { Now, Near };
  void decodeNow(Image& image, Shown shown = Shown::Now);
  // Pictures waiting for decoding or blurring (tests wait for 0).
  int pendingWork() const;
  // Pictures asked for by decodeNow as shown by the next frame whose pixels are still on their
  // way: the host holds that frame back for them for a moment while nothing moves.
  int awaitedPictures() const;
  // Frames drawn since the last call in which a picture in view showed nothing yet.
  int takePlaceholderFrames();
  // Whether the last frame drawn showed every picture in view with its pixels (pictures that
  // failed to decode show nothing and count as shown).
  bool lastFrameShowedEveryPicture() const;
  // Bytes of pixels the pictures and texts hold now, and what they may hold.
  size_t heldPixelBytes() const;
  size_t pixelBudget() const;

  // Host plumbing: the window's drawable is now this many pixels. The device screen keeps its size
  // and metrics, made once at start as for a phone's display; the window shows the whole screen
  // scaled uniformly into it and centred, the rest black.
  void resize(int pixelWidth, int pixelHeight);
  // The window's drawable and where the device screen shows in it, in the drawable's pixels.
  struct Presentation {
    int windowWidth = 0, windowHeight = 0;
    PixelRect screen;
  };
  const Presentation& presentation() const;
  // Headless only: the device screen itself becomes this many pixels, its metrics made anew (a
  // picture drawn off screen at a size of its own, say). A window keeps the screen it started with.
  void resizeHeadlessScreen(int pixelWidth, int pixelHeight);
  uint32_t windowId() const;
  // Frames a second of the screen the window shows on, as its display mode reports it; 0 when
  // headless or when the mode does not say.
  int refreshRate() const;
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace drn

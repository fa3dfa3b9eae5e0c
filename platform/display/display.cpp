/*
 * Draws the stage into a frame texture that keeps the last picture between frames, then copies
 * that texture to the window or, when headless, leaves it there to be read back. Rendering and
 * screen reads use this one texture, so its size follows the screen metrics rather than the
 * window. Pictures are decoded and blurred on worker pools, which post their results to the event
 * loop; only there are the objects, the counters and the stage's dirty mark changed. Start-up
 * builds each part from the ones before it (video, window, renderer, metrics, frame texture,
 * fonts, tree renderer), and teardown stops the workers before it frees what they use.
 */
#include "platform/display/display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/display/frame_throttle.h"
#include "platform/display/gl_library_pin.h"
#include "platform/display/render_entries.h"
#include "platform/display/renderer.h"
#include "platform/display/resource_path.h"
#include "platform/effects/reduced_blur.h"
#include "platform/picture/decode_memory.h"
#include "platform/picture/picture_decode.h"
#include "platform/runtime/event_loop.h"
#include "platform/runtime/lifetime.h"
#include "platform/runtime/parallel_bands.h"
#include "platform/runtime/worker_pool.h"
#include "platform/text/sdl_fonts.h"

namespace drn {

namespace {

// SDL keeps only the latest error message, so this has to run before another SDL call can replace
// it.
std::runtime_error sdlError(const std::string& what) {
  return std::runtime_error(what + ": " + SDL_GetError());
}

// The comparison is exact and case-sensitive; an unset variable or another value leaves the
// accelerated renderer to be tried first.
bool softwareRendererForced() {
  const char* choice = std::getenv("DRN_RENDERER");
  return choice && std::string(choice) == "software";
}

// Frame durations kept for takeFrameTimes(); older ones are dropped when nobody takes them.
constexpr size_t kMaxFrameTimes = 100000;

// SDL falls back to these when no display answers; a window on them is never seen.
bool drawsNowhere(const char* driver) {
  // SDL reports a null name when no video driver is running, which counts as drawing nowhere.
  if (!driver) return true;
  for (const char* name : {"offscreen", "dummy", "evdev"})
    if (SDL_strcasecmp(driver, name) == 0) return true;
  return false;
}

// Gives the error message its evidence: with DISPLAY set to :0 and no Wayland variable the result
// is "DISPLAY=:0, WAYLAND_DISPLAY unset". A variable that is set but empty is reported as unset.
std::string displayVariables() {
  std::string out;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (!out.empty()) out += ", ";
    out += name;
    out += value && *value ? std::string("=") + value : std::string(" unset");
  }
  return out;
}

NoWindowError noWindow(const std::string& why) {
  return NoWindowError("no window can be opened: " + why + " (" + displayVariables() + ")");
}

// hardware_concurrency may return 0 when the count is unknown, which the clamp turns into one
// thread; a 64-thread machine gets 16.
int defaultDecodeThreads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

}  // namespace

// Holds everything behind Display. `metrics` describes the device screen and `presentation` says
// where the window shows it, so the two differ once a window is resized. The loop is held by
// reference and must outlive this object.
struct Display::Impl {
  Impl(EventLoop& loop, DisplayOptions options) : loop(loop), options(std::move(options)) {}
  ~Impl();
  void init();
  void openWindow();
  void openRenderer();
  void makeFrameTexture();
  void render();
  // The frame into the window, scaled to fit it and centred (the rest cleared to black).
  void present();
  std::shared_ptr<PixelBuffer> readPixels();
  std::shared_ptr<PixelBuffer> readShrunkPixels(int shrink);
  void requestDecode(Image& image, int pixelWidth, int pixelHeight);
  void blur(Image& image, int size, float sigma);

  EventLoop& loop;
  DisplayOptions options;
  ScreenMetrics metrics;
  bool videoStarted = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* sdl = nullptr;
  SDL_Texture* frame = nullptr;  // every frame is drawn here, so it can be read back at any time
  std::unique_ptr<FrameThrottle> throttle;  // headless only
  // True only from the creation of the SDL renderer until just before its destruction. The flag is
  // shared with the tree renderer and the read-back, so a copy of it stays valid after this object
  // is gone.
  std::shared_ptr<bool> rendererAlive = std::make_shared<bool>(false);
  std::unique_ptr<SdlFonts> fonts;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<FrameReadback> readback;
  DecodeMemory decodeMemory{kDefaultDecodeMemory};  // outlives the decoders
  std::unique_ptr<WorkerPool> decoders;
  std::unique_ptr<WorkerPool> blurrer;
  // Results posted back from the workers are bound through it: the display may be gone by then.
  Lifetime life{loop};
  std::unique_ptr<Stage> stage = std::make_unique<Stage>();
  Display::Presentation presentation;
  // Decodes and blurs under way: raised on request and lowered on the event loop when the result
  // arrives, so a failed decode is counted down too.
  int pending = 0;
  int awaited = 0;               // of them, asked for by decodeNow as shown by the next frame
  bool requestingShown = false;  // decodeNow's request of a picture the next frame shows
  int frames = 0;
  std::vector<double> frameTimes;  // ms per frame drawn, oldest first
};

void Display::Impl::init() {
  if (options.content.width <= 0 || options.content.height <= 0)
    throw std::invalid_argument("display: the content area needs a size");
  // Must come before the video subsystem starts, since the driver is chosen there. The override
  // priority makes it win over a driver named in the environment.
  if (options.headless)
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  // Read when the renderer is created; with it off, presenting does not wait for the screen's
  // refresh.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (!options.headless) throw noWindow(std::string("no display answers: ") + SDL_GetError());
    throw sdlError("SDL video");
  }
  // Set only after a successful start, so the destructor balances exactly one subsystem start.
  videoStarted = true;
  // A successful start is not enough for a windowed display, because SDL may have settled on a
  // driver with no visible output.
  if (!options.headless && drawsNowhere(SDL_GetCurrentVideoDriver()))
    throw noWindow(std::string("no display answers, and SDL's ") +
                   (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "no") +
                   " video driver shows nothing");
  const int wanted = IMG_INIT_PNG | IMG_INIT_JPG;
  // IMG_Init returns the formats it has ready, so a missing one shows as a lost bit. That is only
  // logged: the display can still draw everything else.
  if ((IMG_Init(wanted) & wanted) != wanted)
    std::fprintf(stderr, "display: picture decoders missing: %s\n", IMG_GetError());
  openWindow();
  openRenderer();
  int w = options.pixelWidth, h = options.pixelHeight;
  // On a high-density desktop the drawable has more pixels than the window's nominal size, so the
  // metrics are made from the renderer's output. Headless keeps the size asked for.
  if (!options.headless) SDL_GetRendererOutputSize(sdl, &w, &h);
  metrics = computeMetrics(w, h, options.content);
  presentation = {w, h, {0, 0, w, h}};
  makeFrameTexture();
  fonts = std::make_unique<SdlFonts>(metrics.scale);
  // The tree renderer asks for missing pictures through this callback, which leads to
  // requestDecode. It captures this object, which is why the destructor drops the renderer
  // explicitly while the rest still stands.
  renderer = std::make_unique<Renderer>(
      sdl, *fonts, rendererAlive,
      [this](Image& image, int pw, int ph) { requestDecode(image, pw, ph); }, options.pixelBudget);
  decoders = std::make_unique<WorkerPool>(
      options.decodeThreads > 0 ? options.decodeThreads : defaultDecodeThreads(), "drn-decode");
}

void Display::Impl::openWindow() {
  int w = options.pixelWidth, h = options.pixelHeight;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!options.headless) {
    // The device's drawable, shrunk to fit the desktop.
    SDL_Rect usable{0, 0, w, h};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      // The smallest ratio keeps the proportions, and the 1 stops a small screen from being
      // enlarged. For 1080 x 2340 on a usable area of 1920 x 1170 the ratios are 1, 1.78 and 0.5,
      // giving a window of 540 x 1170.
      float fit = std::min({1.f, usable.w / float(w), usable.h / float(h)});
      w = std::max(1, static_cast<int>(w * fit));
      h = std::max(1, static_cast<int>(h * fit));
    }
    // Replaces the hidden flag instead of adding to it, so only a headless window stays invisible.
    flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  }
  window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            w, h, flags);
  if (!window) {
    // Windowed callers get the NoWindowError type, so they can tell a missing screen from other
    // start-up failures.
    if (!options.headless) throw noWindow(std::string("SDL window: ") + SDL_GetError());
    throw sdlError("SDL window");
  }
}

void Display::Impl::openRenderer() {
  if (!softwareRendererForced())
    sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  // Reached both when software drawing is forced and when no accelerated renderer with target
  // textures could be made.
  if (!sdl) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!sdl) throw sdlError("SDL renderer");
  *rendererAlive = true;
  pinLoadedGlLibraries();
  // Nothing presents a headless frame, and a CPU OpenGL driver then keeps binning frame after
  // frame into one pending batch that it rasterises only when something reads or swaps: a burst
  // of every frame since, seconds later. Flushing each frame draws it when it is made, as
  // presenting does in a window, and the throttle keeps flushed frames from queuing up.
  if (options.headless) throttle = std::make_unique<FrameThrottle>(window, sdl);
  SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
  readback = std::make_unique<FrameReadback>(window, sdl, rendererAlive);
}

// Makes the frame texture at the current metrics' size, replacing an earlier one. Callers must
// update the metrics first.
void Display::Impl::makeFrameTexture() {
  if (frame) SDL_DestroyTexture(frame);
  frame = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                            metrics.pixelWidth, metrics.pixelHeight);
  if (!frame) throw sdlError("frame texture");
  // The frame is the finished picture: copying it replaces the destination's pixels, whatever
  // alpha it holds.
  SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
  // A new texture has no usable contents, so nothing of the previous frame may be reused. During
  // start-up there is no tree renderer yet, hence the test.
  if (renderer) renderer->redrawAll();
}

Display::Impl::~Impl() {
  // The pools go first because their jobs refer to the loop and to the decode memory.
  decoders.reset();
  blurrer.reset();
  // Results already posted to the loop are bound to this lifetime and capture this object; ending
  // it keeps them from running on freed members.
  life.endAll();
  // The tree's textures go while their renderer still exists.
  stage.reset();
  renderer.reset();
  readback.reset();
  throttle.reset();
  if (frame) SDL_DestroyTexture(frame);
  *rendererAlive = false;
  if (sdl) SDL_DestroyRenderer(sdl);
  if (window) SDL_DestroyWindow(window);
  // The tree renderer was built with a reference to the fonts, so they go after it.
  fonts.reset();
  if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Display::Impl::render() {
  const auto start = std::chrono::steady_clock::now();
  stage->collect();
  SDL_SetRenderTarget(sdl, frame);
  const Color& bg = stage->background();
  // Clamps before converting, since a float outside the byte's range has no defined conversion,
  // then rounds: 0.5 becomes 128 and 1.2 becomes 255. The background's own alpha is ignored and
  // drawn opaque.
  auto c = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255 + 0.5f); };
  renderer->drawTree(*stage, metrics, {c(bg.r), c(bg.g), c(bg.b), 255});
  // Back to the window between frames: SDL reports the target's size as the output size, which
  // the host reads on a resize.
  SDL_SetRenderTarget(sdl, nullptr);
  if (options.headless) {
    SDL_RenderFlush(sdl);
    if (throttle) throttle->frameDrawn();
  } else {
    present();
  }
  ++frames;
  stage->clearDirty();
  // At the limit the oldest 50000 go in one step, so the costly shift of the vector happens rarely
  // instead of on every further frame.
  if (frameTimes.size() >= kMaxFrameTimes)
    frameTimes.erase(frameTimes.begin(), frameTimes.begin() + kMaxFrameTimes / 2);
  frameTimes.push_back(
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

void Display::Impl::present() {
  const PixelRect& r = presentation.screen;
  const SDL_Rect to{r.x, r.y, r.w, r.h};
  // A window the screen fills one to one copies pixels as they are; a scaled one filters them.
  const bool scaled = r.w != metrics.pixelWidth || r.h != metrics.pixelHeight;
  SDL_SetTextureScaleMode(frame, scaled ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
  // Needed on every present: the back buffer's contents are undefined after the previous one, and
  // the copy below leaves the margins untouched.
  SDL_RenderClear(sdl);
  SDL_RenderCopy(sdl, frame, nullptr, &to);
  SDL_RenderPresent(sdl);
}

// Returns the last frame drawn, even if the stage has changed since; it draws only when there has
// been no frame at all. Returns null when the read fails.
std::shared_ptr<PixelBuffer> Display::Impl::readPixels() {
  if (frames == 0) render();
  auto pixels = std::make_shared<PixelBuffer>();
  pixels->width = metrics.pixelWidth;
  pixels->height = metrics.pixelHeight;
  // Widened before multiplying so that a large screen cannot overflow int. One element holds a
  // whole pixel, which is why the row pitch below is the width times 4 bytes.
  pixels->rgba.resize(static_cast<size_t>(pixels->width) * pixels->height);
  // SDL reads from the current target, so the frame texture is selected for the read and the
  // window restored afterwards, on failure too.
  SDL_SetRenderTarget(sdl, frame);
  const bool read = SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_ABGR8888,
                                         pixels->rgba.data(), pixels->width * 4) == 0;
  SDL_SetRenderTarget(sdl, nullptr);
  if (!read) {
    std::fprintf(stderr, "display: cannot read the frame: %s\n", SDL_GetError());
    return nullptr;
  }
  return pixels;
}

// Lets the renderer scale the frame into a small texture and reads only that. With a shrink of 4 a
// 1080 x 2340 screen comes back as 270 x 585. The divisor must not be 0; captureScreen calls this
// only above 1.
std::shared_ptr<PixelBuffer> Display::Impl::readShrunkPixels(int shrink) {
  if (frames == 0) render();
  const int w = std::max(1, metrics.pixelWidth / shrink);
  const int h = std::max(1, metrics.pixelHeight / shrink);
  SDL_Texture* small =
      SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, w, h);
  // Without the small texture the full-size pixels serve instead, so callers must take the size
  // from the buffer and not work it out from `shrink`.
  if (!small) return readPixels();
  SDL_SetTextureScaleMode(frame, SDL_ScaleModeLinear);
  SDL_SetRenderTarget(sdl, small);
  auto pixels = std::make_shared<PixelBuffer>();
  pixels->width = w;
  pixels->height = h;
  pixels->rgba.resize(static_cast<size_t>(w) * h);
  // The read is skipped when the copy fails, as the small texture would then hold no picture.
  const bool read =
      SDL_RenderCopy(sdl, frame, nullptr, nullptr) == 0 &&
      SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels->rgba.data(), w * 4) == 0;
  SDL_SetRenderTarget(sdl, nullptr);
  SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
  SDL_DestroyTexture(small);
  if (!read) {
    std::fprintf(stderr, "display: cannot read the frame: %s\n", SDL_GetError());
    return nullptr;
  }
  return pixels;
}

void Display::Impl::requestDecode(Image& image, int pixelWidth, int pixelHeight) {
  ++pending;
  // Takes the flag and clears it, so one decodeNow call marks at most one request as awaited.
  const bool shown = std::exchange(requestingShown, false);
  awaited += shown;
  // Decoding ends on the event thread, after this frame's walk, so no handler runs mid-walk.
  const size_t bytes = entryIn<PictureEntry>(image.rendererData).requestedBytes;
  // Holds a handle because the picture may be destroyed while it decodes. The `shown` value is
  // kept with the job so that `awaited` drops by exactly what it rose.
  auto finish = life.bind(
      [this, bytes, shown, handle = image.handle<Image>()](std::shared_ptr<SDL_Surface> s) {
        --pending;
        awaited -= shown;
        Image* image = handle.get();
        // Both flags are read before decoded() runs, as that call may itself change the handler or
        // the dirty mark.
        const bool handled = image && image->onLoad;
        const bool wasDirty = stage->dirty();
        // A picture that no frame shows yet asks for no frame by arriving: the stage is left as
        // it was, unless its load handler did something.
        if (renderer->decoded(image, bytes, std::move(s)) || handled || wasDirty)
          stage->setDirty();
        else
          stage->clearDirty();
      });
  // The job gets copies of the path and size and never touches the picture, which belongs to the
  // event thread.
  decoders->submit([&loop = loop, &memory = decodeMemory, path = std::string(image.path()),
                    pixelWidth, pixelHeight, finish] {
    // The surface moves into a shared pointer because the posted callback is copied, which a
    // unique pointer would not allow.
    std::shared_ptr<SDL_Surface> s(decodePicture(path, pixelWidth, pixelHeight, &memory).release(),
                                   SDL_FreeSurface);
    loop.post([finish, s] { finish(s); });
  });
}

void Display::Impl::blur(Image& image, int size, float sigma) {
  std::shared_ptr<const PixelBuffer> source = image.pixels();
  // A picture without pixels or width is left as it is; this also guards the division below.
  if (!source || source->width <= 0 || image.width() <= 0) return;
  // Converts content units to the picture's pixels. A capture 540 pixels wide shown at 360 units
  // has 1.5 pixels per unit, so a size of 20 gives a kernel of 30 and a sigma of 4 becomes 6. The
  // horizontal ratio serves both axes.
  const float pixelsPerUnit = source->width / image.width();
  const int kernel = static_cast<int>(size * pixelsPerUnit + 0.5f);
  const float sigmaPixels = sigma * pixelsPerUnit;
  // One job at a time off the event thread; the job itself spreads its pixels over a few threads.
  if (!blurrer) blurrer = std::make_unique<WorkerPool>(1, "drn-blur");
  ++pending;
  auto finish = life.bind([this, handle = image.handle<Image>()](std::shared_ptr<PixelBuffer> out) {
    --pending;
    if (Image* target = handle.get()) target->setPixels(std::move(out));
  });
  // The job shares ownership of the source pixels, so they stay valid even if the picture is
  // destroyed or given others meanwhile.
  blurrer->submit([&loop = loop, source, kernel, sigmaPixels, finish] {
    auto out =
        std::make_shared<PixelBuffer>(reducedBlur(*source, kernel, sigmaPixels, pixelThreads()));
    loop.post([finish, out] { finish(out); });
  });
}

// Start-up runs after `impl_` is complete, so if it throws, the Impl destructor still releases
// whatever had been opened; that is why it checks its raw handles for null.
Display::Display(EventLoop& loop, DisplayOptions options)
    : impl_(std::make_unique<Impl>(loop, std::move(options))) {
  impl_->init();
}

Display::~Display() = default;

Stage& Display::stage() {
  return *impl_->stage;
}
const ScreenMetrics& Display::metrics() const {
  return impl_->metrics;
}
Fonts& Display::fonts() {
  return *impl_->fonts;
}
const std::string& Display::resourcesDir() const {
  return impl_->options.resourcesDir;
}

std::string Display::resourcePath(const std::string& name) const {
  return chooseResourceVariant(impl_->options.resourcesDir, name, impl_->metrics.suffixes);
}

Font Display::brandFont() const {
  return Font::fromFile(impl_->options.resourcesDir + "/LuckiestGuy-Regular.ttf");
}

bool Display::renderIfDirty() {
  if (!impl_->stage->dirty()) return false;
  impl_->render();
  return true;
}

void Display::render() {
  impl_->render();
}
int Display::framesDrawn() const {
  return impl_->frames;
}
PixelRect Display::lastRedrawn() const {
  const SDL_Rect r = impl_->renderer->lastRedrawn();
  return {r.x, r.y, r.w, r.h};
}
// Both steps are needed: the first makes the next frame a whole one, the second makes
// renderIfDirty draw it.
void Display::redrawAll() {
  impl_->renderer->redrawAll();
  impl_->stage->setDirty();
}
void Display::setPassesOverHidden(bool on) {
  impl_->renderer->passOverHidden(on);
  redrawAll();
}
size_t Display::lastFrameOperations() const {
  return impl_->renderer->lastOperations();
}
std::vector<double> Display::takeFrameTimes() {
  return std::exchange(impl_->frameTimes, {});
}
std::shared_ptr<PixelBuffer> Display::readPixels() {
  return impl_->readPixels();
}

PendingFrame Display::readPixelsLater() {
  // The read-back starts from the frame texture, which holds nothing before the first frame.
  if (impl_->frames == 0) impl_->render();
  return impl_->readback->start(impl_->frame, impl_->metrics.pixelWidth, impl_->metrics.pixelHeight,
                                [this] { return impl_->readPixels(); });
}

bool Display::saveScreenshot(const std::string& pngPath) {
  auto pixels = readPixels();
  if (!pixels) return false;
  // This surface borrows the pixels without copying them, so the buffer must outlive it; being
  // declared first, it is released last.
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormatFrom(pixels->rgba.data(), pixels->width,
                                                  pixels->height, 32, pixels->width * 4,
                                                  SDL_PIXELFORMAT_ABGR8888));
  return s && IMG_SavePNG(s.get(), pngPath.c_str()) == 0;
}

std::unique_ptr<Image> Display::captureScreen(int shrink) {
  // Every frame is kept in the frame texture, so a clean stage is read back without a redraw.
  if (impl_->frames == 0 || impl_->stage->dirty()) impl_->render();
  // A shrink of 1 or less, including 0, reads the full size.
  auto pixels = shrink > 1 ? impl_->readShrunkPixels(shrink) : impl_->readPixels();
  if (!pixels) return nullptr;
  const ScreenMetrics& m = impl_->metrics;
  // The size in content units is the same for every shrink, so a reduced capture is drawn scaled
  // up to cover the visible area.
  return std::make_unique<Image>(std::move(pixels), m.fullw, m.fullh);
}

void Display::blur(Image& image, int size, float sigma) {
  impl_->blur(image, size, sigma);
}

void Display::decodeNow(Image& image, Shown shown) {
  // The request reaches requestDecode through the renderer's callback, which has no parameter for
  // this, so the flag carries it across.
  impl_->requestingShown = shown == Shown::Now;
  impl_->renderer->requestNow(image, impl_->metrics, shown == Shown::Now);
  // The renderer may have made no request, for instance when none was needed; a flag left set
  // would mark some later, unrelated picture as awaited.
  impl_->requestingShown = false;
}

int Display::pendingWork() const {
  return impl_->pending;
}
int Display::awaitedPictures() const {
  return impl_->awaited;
}
int Display::takePlaceholderFrames() {
  return impl_->renderer->takePlaceholderFrames();
}
bool Display::lastFrameShowedEveryPicture() const {
  return impl_->renderer->lastFrameShowedEveryPicture();
}
size_t Display::heldPixelBytes() const {
  return impl_->renderer->ledger().heldBytes();
}
size_t Display::pixelBudget() const {
  return impl_->renderer->budget();
}

void Display::resize(int pixelWidth, int pixelHeight) {
  // An empty drawable has no useful fit, so the last presentation is kept.
  if (pixelWidth <= 0 || pixelHeight <= 0) return;
  const ScreenMetrics& m = impl_->metrics;
  // The smaller ratio shows the whole screen. A 1080 x 2340 screen in a 1000 x 1170 drawable has a
  // fit of 0.5 and becomes 540 x 1170, placed at x 230 and y 0.
  const double fit =
      std::min(double(pixelWidth) / m.pixelWidth, double(pixelHeight) / m.pixelHeight);
  // The clamp keeps rounding from exceeding the drawable and a very thin fit from reaching 0.
  const int w = std::clamp(static_cast<int>(m.pixelWidth * fit + 0.5), 1, pixelWidth);
  const int h = std::clamp(static_cast<int>(m.pixelHeight * fit + 0.5), 1, pixelHeight);
  impl_->presentation = {
      pixelWidth, pixelHeight, {(pixelWidth - w) / 2, (pixelHeight - h) / 2, w, h}};
  // The window's pixels are gone: the next frame presents the kept screen again, though nothing on
  // it changed.
  impl_->stage->setDirty();
}

void Display::resizeHeadlessScreen(int pixelWidth, int pixelHeight) {
  if (!impl_->options.headless || pixelWidth <= 0 || pixelHeight <= 0) return;
  SDL_SetWindowSize(impl_->window, pixelWidth, pixelHeight);
  ScreenMetrics m = computeMetrics(pixelWidth, pixelHeight, impl_->options.content);
  // The status bar height and the safe area are carried over, since the new metrics are computed
  // from the size and content area alone.
  m.statusBarHeight = impl_->metrics.statusBarHeight;
  m.safeAreaTop = impl_->metrics.safeAreaTop;
  impl_->metrics = m;
  impl_->presentation = {pixelWidth, pixelHeight, {0, 0, pixelWidth, pixelHeight}};
  // Comes after the metrics are replaced, because the texture takes its size from them.
  impl_->makeFrameTexture();
  impl_->fonts->setScale(m.scale);
  impl_->stage->setDirty();
}

const Display::Presentation& Display::presentation() const {
  return impl_->presentation;
}

int Display::refreshRate() const {
  if (impl_->options.headless || !impl_->window) return 0;
  const int index = SDL_GetWindowDisplayIndex(impl_->window);
  SDL_DisplayMode mode;
  // SDL gives a negative index on failure; that and an unreadable mode both count as an unknown
  // rate.
  if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
  return std::max(0, mode.refresh_rate);
}

uint32_t Display::windowId() const {
  return SDL_GetWindowID(impl_->window);
}

}  // namespace drn

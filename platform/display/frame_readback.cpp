/*
 * Reads a drawn texture back into memory without making the drawing thread wait when the read
 * begins. FrameReadback::start() has OpenGL copy the pixels into a buffer, sets a fence behind the
 * copy and returns a PendingFrame that holds the buffer's slot; take() later waits for the fence,
 * copies the pixels out and frees the slot. Where the calls are unavailable or the read fails to
 * start, start() reads at once through readNow and take() just hands over the result. Both classes
 * share one GlReadback, whose rendererAlive tells whether OpenGL may still be called.
 */
#include "platform/display/frame_readback.h"

#include <SDL2/SDL_opengl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/gl_calls.h"
#include "platform/pixels/pixel_buffer.h"

namespace drn {

// The OpenGL calls a read needs, from SDL's own context, and the pixel buffers reads go into.
// Used on the drawing thread only.
struct GlReadback {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::shared_ptr<const bool> rendererAlive;

  PFNGLGENBUFFERSPROC genBuffers = nullptr;
  PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
  PFNGLBINDBUFFERPROC bindBuffer = nullptr;
  PFNGLBUFFERDATAPROC bufferData = nullptr;
  PFNGLMAPBUFFERRANGEPROC mapBufferRange = nullptr;
  PFNGLUNMAPBUFFERPROC unmapBuffer = nullptr;
  PFNGLFENCESYNCPROC fenceSync = nullptr;
  PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
  PFNGLDELETESYNCPROC deleteSync = nullptr;
  void(APIENTRY* readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
  void(APIENTRY* pixelStorei)(GLenum, GLint) = nullptr;
  void(APIENTRY* flush)() = nullptr;
  GLenum(APIENTRY* getError)() = nullptr;

  // The buffer outlives a read and is used again by later ones. `bytes` is its allocated size, and
  // `busy` holds from a successful start() until endRead().
  struct Slot {
    GLuint buffer = 0;
    GLsizeiptr bytes = 0;
    GLsync fence = nullptr;
    bool busy = false;
  };
  // Pending frames refer to a slot by index, because growing the vector may move its elements.
  std::vector<Slot> slots;

  bool alive() const { return rendererAlive && *rendererAlive; }
  void makeCurrent() const { makeGlContextCurrent(window, context); }
  // Empties the queue of older errors, so that the check in start() sees only those of its own
  // read.
  void clearErrors() const {
    while (getError() != GL_NO_ERROR) {
    }
  }
  // Keeps the buffer for reuse. Calling it on a slot that is already free does no harm, which the
  // destructor of FrameReadback relies on.
  void endRead(int slot) {
    Slot& s = slots[static_cast<size_t>(slot)];
    if (s.fence) deleteSync(s.fence);
    s.fence = nullptr;
    s.busy = false;
  }
};

namespace {

// The calls of pixel buffer objects, mapped ranges and fences, where the context has them all
// (OpenGL 3.2, or the extensions that brought them).
std::shared_ptr<GlReadback> openGlReadback(SDL_Window* window, SDL_Renderer* sdl,
                                           std::shared_ptr<const bool> rendererAlive) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(sdl, &info) != 0 || std::string(info.name) != "opengl") return nullptr;
  auto gl = std::make_shared<GlReadback>();
  gl->window = window;
  // The context is the one current on this thread at construction, so the renderer's must be
  // current by then.
  gl->context = SDL_GL_GetCurrentContext();
  gl->rendererAlive = std::move(rendererAlive);
  if (!gl->context) return nullptr;
  const GLubyte*(APIENTRY * getString)(GLenum) = nullptr;
  if (!loadGlCall(getString, "glGetString")) return nullptr;
  const char* version = reinterpret_cast<const char*>(getString(GL_VERSION));
  const char* extensions = reinterpret_cast<const char*>(getString(GL_EXTENSIONS));
  const int versionNumber = glVersionNumber(version);
  if (versionNumber == 0) return nullptr;
  const bool core32 = versionNumber >= 302;
  if (!core32 && !(hasGlExtension(extensions, "GL_ARB_pixel_buffer_object") &&
                   hasGlExtension(extensions, "GL_ARB_map_buffer_range") &&
                   hasGlExtension(extensions, "GL_ARB_sync")))
    return nullptr;
  // All or nothing: one missing call gives a null result, so the rest of the code need only test
  // gl_ and not each pointer.
  const bool loaded =
      loadGlCall(gl->genBuffers, "glGenBuffers") &&
      loadGlCall(gl->deleteBuffers, "glDeleteBuffers") &&
      loadGlCall(gl->bindBuffer, "glBindBuffer") && loadGlCall(gl->bufferData, "glBufferData") &&
      loadGlCall(gl->mapBufferRange, "glMapBufferRange") &&
      loadGlCall(gl->unmapBuffer, "glUnmapBuffer") && loadGlCall(gl->fenceSync, "glFenceSync") &&
      loadGlCall(gl->clientWaitSync, "glClientWaitSync") &&
      loadGlCall(gl->deleteSync, "glDeleteSync") && loadGlCall(gl->readPixels, "glReadPixels") &&
      loadGlCall(gl->pixelStorei, "glPixelStorei") && loadGlCall(gl->flush, "glFlush") &&
      loadGlCall(gl->getError, "glGetError");
  return loaded ? gl : nullptr;
}

// Waits this long at most for one read: far beyond any frame, short of forever.
constexpr GLuint64 kReadWaitNs = 60ull * 1000 * 1000 * 1000;

}  // namespace

PendingFrame::~PendingFrame() {
  release();
}

PendingFrame::PendingFrame(PendingFrame&& other) noexcept {
  *this = std::move(other);
}

PendingFrame& PendingFrame::operator=(PendingFrame&& other) noexcept {
  if (this != &other) {
    // Frees the read held so far; its slot would otherwise stay busy after gl_ is replaced.
    release();
    gl_ = std::move(other.gl_);
    slot_ = std::exchange(other.slot_, -1);
    width_ = other.width_;
    height_ = other.height_;
    read_ = std::move(other.read_);
  }
  return *this;
}

// Can be called repeatedly, as gl_ is null after the first time. Once the renderer is gone, no
// OpenGL call is made and only the references are dropped.
void PendingFrame::release() {
  if (gl_ && gl_->alive()) {
    gl_->makeCurrent();
    gl_->endRead(slot_);
  }
  gl_.reset();
  slot_ = -1;
  read_.reset();
}

// Gives the pixels at most once: either way the frame is empty afterwards, and a second call
// returns false.
bool PendingFrame::take(PixelBuffer& into) {
  if (read_) {
    into.width = read_->width;
    into.height = read_->height;
    into.rgba.assign(read_->rgba.begin(), read_->rgba.end());
    read_.reset();
    return true;
  }
  if (!gl_ || !gl_->alive()) {
    release();
    return false;
  }
  GlReadback& gl = *gl_;
  gl.makeCurrent();
  GlReadback::Slot& slot = gl.slots[static_cast<size_t>(slot_)];
  // The wait ends early once the copy is done. A timeout or an error counts as a failed read.
  const GLenum waited = gl.clientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, kReadWaitNs);
  bool ok = waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED;
  if (ok) {
    // One 32-bit word per pixel: 1920 by 1080 makes 2073600 words, or 8294400 bytes to copy.
    const size_t words = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    into.width = width_;
    into.height = height_;
    into.rgba.resize(words);
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    const void* mapped = gl.mapBufferRange(GL_PIXEL_PACK_BUFFER, 0, slot.bytes, GL_MAP_READ_BIT);
    ok = mapped != nullptr;
    if (ok) std::memcpy(into.rgba.data(), mapped, words * 4);
    if (ok) gl.unmapBuffer(GL_PIXEL_PACK_BUFFER);
    // While a pack buffer is bound, glReadPixels takes its pointer as an offset into it, so a
    // binding left behind would misdirect SDL's own reads.
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }
  if (!ok) std::fprintf(stderr, "display: cannot read the frame back\n");
  release();
  return ok;
}

FrameReadback::FrameReadback(SDL_Window* window, SDL_Renderer* sdl,
                             std::shared_ptr<const bool> rendererAlive)
    : sdl_(sdl), gl_(openGlReadback(window, sdl, std::move(rendererAlive))) {}

FrameReadback::~FrameReadback() {
  if (!gl_ || !gl_->alive()) return;
  gl_->makeCurrent();
  // Busy slots are ended too, so a frame not yet taken loses its pixels here.
  for (size_t k = 0; k < gl_->slots.size(); ++k) {
    gl_->endRead(static_cast<int>(k));
    gl_->deleteBuffers(1, &gl_->slots[k].buffer);
  }
  gl_->slots.clear();
  // Pending frames still held find the renderer's buffers gone through this.
  gl_->rendererAlive.reset();
}

PendingFrame FrameReadback::start(SDL_Texture* target, int width, int height,
                                  const std::function<std::shared_ptr<PixelBuffer>()>& readNow) {
  PendingFrame pending;
  // The read happens now and not in take(), since the target may have been drawn over by then.
  if (!gl_ || !gl_->alive()) {
    pending.read_ = readNow();
    return pending;
  }
  GlReadback& gl = *gl_;
  int slot = 0;
  // Picks the first free slot or adds one: with 0 and 1 busy, a third read gets slot 2.
  while (slot < static_cast<int>(gl.slots.size()) && gl.slots[static_cast<size_t>(slot)].busy)
    ++slot;
  if (slot == static_cast<int>(gl.slots.size())) gl.slots.emplace_back();
  // What SDL has queued is drawn first, into the target, which stays bound for the read.
  SDL_SetRenderTarget(sdl_, target);
  SDL_RenderFlush(sdl_);
  gl.makeCurrent();
  gl.clearErrors();
  GlReadback::Slot& s = gl.slots[static_cast<size_t>(slot)];
  if (!s.buffer) gl.genBuffers(1, &s.buffer);
  // With this buffer bound, the null pointer passed to readPixels below means offset 0 in the
  // buffer, so the call need not wait for the pixels.
  gl.bindBuffer(GL_PIXEL_PACK_BUFFER, s.buffer);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(width) * height * 4;
  // Storage is allocated again only when the frame's size changes; 800 by 600 needs 1920000 bytes.
  if (s.bytes != bytes) {
    gl.bufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    s.bytes = bytes;
  }
  // The rows must be packed without gaps, because take() copies them as one block.
  gl.pixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.pixelStorei(GL_PACK_ROW_LENGTH, 0);
  // ABGR8888 words are R, G, B, A bytes in memory.
  gl.readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  s.fence = gl.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  const bool started = gl.getError() == GL_NO_ERROR && s.fence;
  // Sends the commands off now, so the copy can proceed while the caller does other work.
  gl.flush();
  SDL_SetRenderTarget(sdl_, nullptr);
  if (!started) {
    // The slot was not marked busy, so once its fence is gone the next start() can use it.
    if (s.fence) gl.deleteSync(s.fence);
    s.fence = nullptr;
    pending.read_ = readNow();
    return pending;
  }
  s.busy = true;
  // Sharing gl_ keeps the slots' memory valid even if the frame outlives the FrameReadback.
  pending.gl_ = gl_;
  pending.slot_ = slot;
  pending.width_ = width;
  pending.height_ = height;
  return pending;
}

}  // namespace drn

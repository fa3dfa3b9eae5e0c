/*
 * Holds one frame's fence at a time in `last`: the constructor looks up the OpenGL calls,
 * frameDrawn() fences each new frame and waits on the one before, and the destructor deletes the
 * fence still held. With a renderer other than OpenGL, `gl_` stays null and frameDrawn() returns
 * at once. Without all three fence calls, it only flushes.
 */
#include "platform/display/frame_throttle.h"

#include <SDL2/SDL_opengl.h>

#include <cstdio>
#include <string>

#include "platform/display/gl_calls.h"

namespace drn {

struct GlFrameFences {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  void(APIENTRY* flush)() = nullptr;
  PFNGLFENCESYNCPROC fenceSync = nullptr;
  PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
  PFNGLDELETESYNCPROC deleteSync = nullptr;
  GLsync last = nullptr;  // the end of the frame flushed last

  bool fenced() const { return fenceSync && clientWaitSync && deleteSync; }
  void makeCurrent() const { makeGlContextCurrent(window, context); }
};

namespace {

// Far beyond any frame, short of forever: a driver that never signals does not stop the app.
constexpr GLuint64 kFrameWaitNs = 10ull * 1000 * 1000 * 1000;

}  // namespace

FrameThrottle::FrameThrottle(SDL_Window* window, SDL_Renderer* sdl) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(sdl, &info) != 0 || std::string(info.name).rfind("opengl", 0) != 0)
    return;
  auto gl = std::make_unique<GlFrameFences>();
  gl->window = window;
  gl->context = SDL_GL_GetCurrentContext();
  if (!gl->context || !loadGlCall(gl->flush, "glFlush")) return;
  const GLubyte*(APIENTRY * getString)(GLenum) = nullptr;
  const char* version = nullptr;
  const char* extensions = nullptr;
  if (loadGlCall(getString, "glGetString")) {
    version = reinterpret_cast<const char*>(getString(GL_VERSION));
    extensions = reinterpret_cast<const char*>(getString(GL_EXTENSIONS));
  }
  // Version 3.2 gives 302, where fences are core. Below that the extension must be listed, as a
  // non-null address alone does not prove support.
  const bool core32 = glVersionNumber(version) >= 302;
  if ((core32 || hasGlExtension(extensions, "GL_ARB_sync")) &&
      !(loadGlCall(gl->fenceSync, "glFenceSync") &&
        loadGlCall(gl->clientWaitSync, "glClientWaitSync") &&
        loadGlCall(gl->deleteSync, "glDeleteSync")))
    gl->fenceSync = nullptr;
  gl_ = std::move(gl);
}

FrameThrottle::~FrameThrottle() {
  // Called while the renderer and its context still exist.
  if (gl_ && gl_->last) {
    gl_->makeCurrent();
    gl_->deleteSync(gl_->last);
  }
}

void FrameThrottle::frameDrawn() {
  if (!gl_) return;
  gl_->makeCurrent();
  if (!gl_->fenced()) {
    gl_->flush();
    return;
  }
  // The fence goes in ahead of the flush, so the flush submits it too; the next call's wait passes
  // no flush bit of its own.
  GLsync drawn = gl_->fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl_->flush();
  if (gl_->last) {
    // A timeout is not reported: the old fence is deleted and drawing goes on.
    if (gl_->clientWaitSync(gl_->last, 0, kFrameWaitNs) == GL_WAIT_FAILED)
      std::fprintf(stderr, "display: cannot wait for a frame to be drawn\n");
    gl_->deleteSync(gl_->last);
  }
  gl_->last = drawn;
}

}  // namespace drn

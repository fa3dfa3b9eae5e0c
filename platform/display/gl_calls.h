#pragma once
// Looking up OpenGL calls in SDL's own context, for the few the display makes itself.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

namespace drn {

template <class F>
bool loadGlCall(F& f, const char* name) {
  f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
  return f != nullptr;
}

// Whether a space-separated list of extensions (glGetString(GL_EXTENSIONS)) names `name`.
inline bool hasGlExtension(const char* extensions, const char* name) {
  if (!extensions) return false;
  const size_t n = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + n, name))
    if ((at == extensions || at[-1] == ' ') && (at[n] == ' ' || at[n] == '\0')) return true;
  return false;
}

// The context's version from glGetString(GL_VERSION) ("major.minor ..."), as major * 100 + minor;
// 0 when it says none.
inline int glVersionNumber(const char* version) {
  int major = 0, minor = 0;
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return 0;
  return major * 100 + minor;
}

// SDL makes its context current before each of its own calls; the display's own calls do so too.
inline void makeGlContextCurrent(SDL_Window* window, SDL_GLContext context) {
  if (SDL_GL_GetCurrentContext() != context) SDL_GL_MakeCurrent(window, context);
}

}  // namespace drn

#pragma once
// Looking up OpenGL calls in SDL's own context, for the few the display makes itself.
#include <SDL2/SDL.h>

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

}  // namespace drn

#pragma once
// Owning wrappers for the SDL objects the display passes around.
#include <SDL2/SDL.h>

#include <memory>

namespace drn {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A texture that outlives neither its renderer nor the objects drawing it: SDL frees every texture
// with its renderer, so the renderer's lifetime flag is checked before destroying one.
class TextureRef {
 public:
  TextureRef(SDL_Texture* texture, std::shared_ptr<const bool> rendererAlive)
      : texture_(texture), rendererAlive_(std::move(rendererAlive)) {}
  ~TextureRef() {
    if (texture_ && *rendererAlive_) SDL_DestroyTexture(texture_);
  }
  TextureRef(const TextureRef&) = delete;
  TextureRef& operator=(const TextureRef&) = delete;
  SDL_Texture* get() const { return *rendererAlive_ ? texture_ : nullptr; }

 private:
  SDL_Texture* texture_;
  std::shared_ptr<const bool> rendererAlive_;
};

}  // namespace drn

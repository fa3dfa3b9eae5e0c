#pragma once
// Owning wrappers for the SDL objects the display passes around.
#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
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
      : texture_(texture), rendererAlive_(std::move(rendererAlive)), serial_(nextSerial()) {}
  ~TextureRef() {
    if (texture_ && *rendererAlive_) SDL_DestroyTexture(texture_);
  }
  TextureRef(const TextureRef&) = delete;
  TextureRef& operator=(const TextureRef&) = delete;
  SDL_Texture* get() const { return *rendererAlive_ ? texture_ : nullptr; }
  // Unique for the life of the process, where a texture's address may be used again.
  uint64_t serial() const { return serial_; }

 private:
  static uint64_t nextSerial() {
    static std::atomic<uint64_t> last{0};
    return ++last;
  }

  SDL_Texture* texture_;
  std::shared_ptr<const bool> rendererAlive_;
  uint64_t serial_;
};

}  // namespace drn

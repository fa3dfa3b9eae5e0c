#include "platform/display/picture_decode.h"

#include <SDL2/SDL_image.h>

#include <algorithm>

#include "platform/display/picture_header.h"

namespace drn {

SurfacePtr decodePicture(const std::string& path, int maxWidth, int maxHeight) {
  if (!readDecodableHeader(path)) return nullptr;
  SurfacePtr loaded(IMG_Load(path.c_str()));
  if (!loaded) return nullptr;
  SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ABGR8888, 0));
  loaded.reset();
  if (!rgba) return nullptr;
  int w = maxWidth > 0 ? std::min(rgba->w, maxWidth) : rgba->w;
  int h = maxHeight > 0 ? std::min(rgba->h, maxHeight) : rgba->h;
  if (w == rgba->w && h == rgba->h) return rgba;
  SurfacePtr scaled(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888));
  if (!scaled || SDL_SoftStretchLinear(rgba.get(), nullptr, scaled.get(), nullptr) != 0)
    return rgba;
  return scaled;
}

}  // namespace drn

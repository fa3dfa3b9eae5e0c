#include "platform/display/picture_decode.h"

#include <SDL2/SDL_image.h>
#include <png.h>

#include <algorithm>

#include "platform/display/picture_header.h"

namespace drn {
namespace {

// PNGs go through libpng's simplified reader, which expands every colour type, bit depth and
// transparency chunk to 8-bit RGBA itself. The system SDL2_image hands a grey PNG with a
// transparency chunk back as two-byte grey-and-alpha pixels in a surface labelled RGB565, so no
// conversion of that surface can give its colours back.
SurfacePtr loadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
  image.format = PNG_FORMAT_RGBA;
  // 16-bit samples are taken as sRGB, as 8-bit ones are, not as linear light: a file without
  // gamma information means its values as they stand.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  SurfacePtr rgba(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image.width),
                                                 static_cast<int>(image.height), 32,
                                                 SDL_PIXELFORMAT_RGBA32));
  // The row stride is counted in components, one byte each here.
  if (!rgba || !png_image_finish_read(&image, nullptr, rgba->pixels, rgba->pitch, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return rgba;
}

}  // namespace

SurfacePtr decodePicture(const std::string& path, int maxWidth, int maxHeight) {
  auto header = readDecodableHeader(path);
  if (!header) return nullptr;
  SurfacePtr loaded(header->format == PictureHeader::Format::Png ? loadPng(path).release()
                                                                 : IMG_Load(path.c_str()));
  if (!loaded) return nullptr;
  // Whatever the loader's pixel format, the pixels are converted to the one the display takes.
  SurfacePtr rgba =
      loaded->format->format == SDL_PIXELFORMAT_ABGR8888
          ? std::move(loaded)
          : SurfacePtr(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ABGR8888, 0));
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

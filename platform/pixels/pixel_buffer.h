#pragma once
#include <cstdint>
#include <vector>

namespace drn {

// RGBA8 pixels in memory (screen captures, blurred backdrops).
struct PixelBuffer {
  int width = 0, height = 0;
  std::vector<uint32_t> rgba;  // one SDL_PIXELFORMAT_ABGR8888 word per pixel, row by row
};

}  // namespace drn

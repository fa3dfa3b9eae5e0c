/*
 * Averages square blocks of source pixels into single output pixels, building one output row at a
 * time. Rows are handed out in bands; a band reads the shared source, adds up channels in its own
 * buffer and writes only the rows it was given, so bands need no lock.
 */
#include "platform/effects/downsample.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/runtime/parallel_bands.h"

namespace drn {

PixelBuffer downsample(const PixelBuffer& source, int factor, int threads) {
  factor = std::max(1, factor);
  const int sw = source.width, sh = source.height;
  PixelBuffer out;
  if (sw <= 0 || sh <= 0) return out;
  // Rounds up so leftover pixels get a block: width 10 with factor 4 gives 3 columns, the last 2
  // pixels wide.
  out.width = (sw + factor - 1) / factor;
  out.height = (sh + factor - 1) / factor;
  out.rgba.resize(static_cast<size_t>(out.width) * out.height);
  forEachBand(out.height, threads, [&](int oy0, int oy1) {
    // A 32-bit sum holds 255 times the pixels of a block, which fits up to factor 4104.
    std::vector<uint32_t> sums(static_cast<size_t>(out.width) * 4);
    for (int oy = oy0; oy < oy1; ++oy) {
      std::fill(sums.begin(), sums.end(), 0u);
      const int y0 = oy * factor, y1 = std::min(sh, y0 + factor);
      for (int y = y0; y < y1; ++y) {
        const uint32_t* row = &source.rgba[static_cast<size_t>(y) * sw];
        for (int ox = 0; ox < out.width; ++ox) {
          uint32_t* s = &sums[static_cast<size_t>(ox) * 4];
          for (int x = ox * factor, x1 = std::min(sw, x + factor); x < x1; ++x) {
            const uint32_t v = row[x];
            s[0] += v & 0xff;
            s[1] += (v >> 8) & 0xff;
            s[2] += (v >> 16) & 0xff;
            s[3] += v >> 24;
          }
        }
      }
      uint32_t* dst = &out.rgba[static_cast<size_t>(oy) * out.width];
      for (int ox = 0; ox < out.width; ++ox) {
        const uint32_t count =
            static_cast<uint32_t>((y1 - y0) * (std::min(sw, (ox + 1) * factor) - ox * factor));
        const uint32_t* s = &sums[static_cast<size_t>(ox) * 4];
        // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
        auto c = [&](uint32_t sum) { return (sum + count / 2) / count; };
        dst[ox] = c(s[0]) | (c(s[1]) << 8) | (c(s[2]) << 16) | (c(s[3]) << 24);
      }
    }
  });
  return out;
}

}  // namespace drn

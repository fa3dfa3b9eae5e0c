/*
 * Approximates a Gaussian blur with up to three box blurs in a row, each split into a row pass and
 * a column pass. Rows go from the pixels into a scratch buffer and columns come back, so every
 * round ends with its result in the pixels. Running sums make the cost per pixel independent of
 * the radius, and bands split the work so that each writes its own rows or columns.
 */
#include "platform/effects/box_blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/runtime/parallel_bands.h"

namespace drn {

std::array<int, 3> boxRadiiFor(float sigma, int kernelPixels) {
  constexpr int n = 3;
  std::array<int, 3> radii{0, 0, 0};
  if (sigma <= 0 || kernelPixels <= 1) return radii;
  // Box widths whose variances add up to sigma^2 (widths wl and wl + 2, both odd).
  double s2 = double(sigma) * sigma;
  // For sigma 2 the root is about 4.12, so wl drops from 4 to the odd 3. mIdeal is then 1.5 and m
  // is 2: widths 3, 3, 5 and radii 1, 1, 2. A kernel of 7 pixels would cap all three radii at 1.
  int wl = static_cast<int>(std::floor(std::sqrt(12 * s2 / n + 1)));
  if (wl % 2 == 0) --wl;
  wl = std::max(wl, 1);
  double mIdeal = (12 * s2 - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
  int m = static_cast<int>(std::lround(mIdeal));
  // Three boxes of radius r reach 3r pixels each way.
  int maxRadius = std::max(0, (kernelPixels - 1) / 6);
  for (int i = 0; i < n; ++i) {
    int width = i < m ? wl : wl + 2;
    radii[i] = std::min((width - 1) / 2, maxRadius);
  }
  return radii;
}

namespace {

inline void addPixel(int* sum, uint32_t v, int times) {
  sum[0] += static_cast<int>(v & 0xff) * times;
  sum[1] += static_cast<int>((v >> 8) & 0xff) * times;
  sum[2] += static_cast<int>((v >> 16) & 0xff) * times;
  sum[3] += static_cast<int>(v >> 24) * times;
}

// Rounded sum / count as a multiply by a 32-bit fixed-point reciprocal: a division per channel
// and pixel was most of the blur's time. Exact for sums up to 255 * count.
struct Averager {
  // For count 3 the reciprocal is 1431655765; a sum of 5 then yields 2, as 5/3 rounds. The 64-bit
  // product cannot overflow for sums up to 255 * count.
  explicit Averager(int count)
      : reciprocal(((uint64_t{1} << 32) + static_cast<uint64_t>(count) / 2) /
                   static_cast<uint64_t>(count)) {}
  uint32_t channel(int sum) const {
    return static_cast<uint32_t>((static_cast<uint64_t>(sum) * reciprocal + (uint64_t{1} << 31)) >>
                                 32);
  }
  uint32_t operator()(const int* sum) const {
    return channel(sum[0]) | (channel(sum[1]) << 8) | (channel(sum[2]) << 16) |
           (channel(sum[3]) << 24);
  }
  uint64_t reciprocal;
};

void boxRows(const std::vector<uint32_t>& src, std::vector<uint32_t>& dst, int w, int y0, int y1,
             int r) {
  const Averager average(2 * r + 1);
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = &src[static_cast<size_t>(y) * w];
    uint32_t* out = &dst[static_cast<size_t>(y) * w];
    int sum[4] = {0, 0, 0, 0};
    // The window at x = 0 reaches r pixels past the left edge, where the first pixel is repeated:
    // r + 1 copies count it and those repeats. With r = 1 the sum starts as 2 * row[0] + row[1].
    addPixel(sum, row[0], r + 1);
    for (int i = 1; i <= r; ++i) addPixel(sum, row[std::min(i, w - 1)], 1);
    for (int x = 0; x < w; ++x) {
      out[x] = average(sum);
      // The sum slides only after the output is written: the pixel entering at x + r + 1 comes in
      // and the one at x - r leaves, both clamped to the row so the window always holds 2r + 1
      // samples.
      addPixel(sum, row[std::min(x + r + 1, w - 1)], 1);
      addPixel(sum, row[std::max(x - r, 0)], -1);
    }
  }
}

// Columns [x0, x1), row by row with one running sum per column, so memory is read in order.
void boxColumns(const std::vector<uint32_t>& src, std::vector<uint32_t>& dst, int w, int h, int x0,
                int x1, int r) {
  const Averager average(2 * r + 1);
  std::vector<int> sums(static_cast<size_t>(x1 - x0) * 4, 0);
  int* s = sums.data() - static_cast<ptrdiff_t>(x0) * 4;
  // Rows beyond the top or bottom repeat the edge row, as the row pass does at its sides.
  auto rowAt = [&](int y) { return &src[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w]; };
  for (int x = x0; x < x1; ++x) addPixel(&s[x * 4], rowAt(0)[x], r + 1);
  for (int i = 1; i <= r; ++i)
    for (int x = x0; x < x1; ++x) addPixel(&s[x * 4], rowAt(i)[x], 1);
  for (int y = 0; y < h; ++y) {
    uint32_t* out = &dst[static_cast<size_t>(y) * w];
    const uint32_t* in = rowAt(y + r + 1);
    const uint32_t* leaving = rowAt(y - r);
    for (int x = x0; x < x1; ++x) {
      out[x] = average(&s[x * 4]);
      addPixel(&s[x * 4], in[x], 1);
      addPixel(&s[x * 4], leaving[x], -1);
    }
  }
}

}  // namespace

void boxBlur(PixelBuffer& pixels, const std::array<int, 3>& radii, int threads) {
  const int w = pixels.width, h = pixels.height;
  if (w <= 0 || h <= 0) return;
  // A pass cannot run in place, because the running sum later subtracts source pixels whose
  // positions have already been written.
  std::vector<uint32_t> scratch(pixels.rgba.size());
  for (int r : radii) {
    if (r <= 0) continue;
    forEachBand(h, threads, [&](int y0, int y1) { boxRows(pixels.rgba, scratch, w, y0, y1, r); });
    // Each column band reads all rows of the scratch buffer, so every row band must be finished
    // before this starts.
    forEachBand(w, threads,
                [&](int x0, int x1) { boxColumns(scratch, pixels.rgba, w, h, x0, x1, r); });
  }
}

void gaussianBlur(PixelBuffer& pixels, int kernelPixels, float sigma, int threads) {
  boxBlur(pixels, boxRadiiFor(sigma, kernelPixels), threads);
}

}  // namespace drn

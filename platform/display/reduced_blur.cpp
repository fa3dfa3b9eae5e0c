/*
 * Blurs a copy shrunk by a factor taken from the box radii, which are divided by the same factor;
 * the result is not enlarged again here.
 */
#include "platform/display/reduced_blur.h"

#include <algorithm>
#include <cmath>

#include "platform/display/box_blur.h"
#include "platform/display/downsample.h"

namespace drn {

namespace {
constexpr int kMaxReduction = 4;
}  // namespace

// Zero radii are ignored: {0, 3, 5} gives 3, and all zeros give 1.
int reductionFor(const std::array<int, 3>& radii) {
  int smallest = 0;
  for (int r : radii)
    if (r > 0) smallest = smallest == 0 ? r : std::min(smallest, r);
  return std::clamp(smallest, 1, kMaxReduction);
}

PixelBuffer reducedBlur(const PixelBuffer& source, int kernelPixels, float sigma, int threads) {
  const std::array<int, 3> radii = boxRadiiFor(sigma, kernelPixels);
  const int factor = reductionFor(radii);
  PixelBuffer out = factor > 1 ? downsample(source, factor, threads) : source;
  std::array<int, 3> reduced{};
  // At factor 4, radii {9, 9, 10} become {2, 2, 3}.
  for (size_t i = 0; i < radii.size(); ++i)
    if (radii[i] > 0)
      reduced[i] = std::max(1, static_cast<int>(std::lround(radii[i] / double(factor))));
  boxBlur(out, reduced, threads);
  return out;
}

}  // namespace drn

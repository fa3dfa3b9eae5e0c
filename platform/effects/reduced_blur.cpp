#include "platform/effects/reduced_blur.h"

#include <algorithm>
#include <cmath>

#include "platform/effects/box_blur.h"
#include "platform/effects/downsample.h"

namespace drn {

namespace {
constexpr int kMaxReduction = 4;
constexpr int kMaxCaptureShrink = 4;
// The narrowest box a shrunk capture is blurred with: the blur may shrink it further by its own
// smallest radius, so two leave a box of a pixel or more at the lowest resolution.
constexpr int kLeastCaptureRadius = 2;
}  // namespace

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
  for (size_t i = 0; i < radii.size(); ++i)
    if (radii[i] > 0)
      reduced[i] = std::max(1, static_cast<int>(std::lround(radii[i] / double(factor))));
  boxBlur(out, reduced, threads);
  return out;
}

int captureShrinkForBlur(float pixelsPerUnit, int size, float sigma) {
  for (int shrink = kMaxCaptureShrink; shrink > 1; --shrink) {
    // As the display turns units into the capture's pixels.
    const float perUnit = pixelsPerUnit / shrink;
    const std::array<int, 3> radii =
        boxRadiiFor(sigma * perUnit, static_cast<int>(size * perUnit + 0.5f));
    if (*std::min_element(radii.begin(), radii.end()) >= kLeastCaptureRadius) return shrink;
  }
  return 1;
}

}  // namespace drn

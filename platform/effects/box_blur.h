#pragma once
// A Gaussian blur approximated by three box blurs per axis.
#include <array>

#include "platform/pixels/pixel_buffer.h"

namespace drn {

// Radii of the three boxes whose succession approximates a Gaussian of `sigma` pixels, each
// limited so that the three together span no more than `kernelPixels`.
std::array<int, 3> boxRadiiFor(float sigma, int kernelPixels);

// Blurs the pixels in place, edges extended, with boxes of the given radii (0: skipped). The
// work is split over `threads`; the result does not depend on how many.
void boxBlur(PixelBuffer& pixels, const std::array<int, 3>& radii, int threads = 1);

// Blurs the pixels in place, edges extended.
void gaussianBlur(PixelBuffer& pixels, int kernelPixels, float sigma, int threads = 1);

}  // namespace drn

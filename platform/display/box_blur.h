#pragma once
// A Gaussian blur approximated by three box blurs per axis.
#include <array>

#include "platform/display/display_object.h"

namespace drn {

// Radii of the three boxes whose succession approximates a Gaussian of `sigma` pixels, each
// limited so that the three together span no more than `kernelPixels`.
std::array<int, 3> boxRadiiFor(float sigma, int kernelPixels);

// Blurs the pixels in place, edges extended.
void gaussianBlur(PixelBuffer& pixels, int kernelPixels, float sigma);

}  // namespace drn

#pragma once
// A wide Gaussian blur computed on a shrunken copy of the picture. A blur that wide keeps no
// detail a smaller picture could not hold, and the result is drawn scaled back up with linear
// filtering, so it looks the same for a fraction of the work.
#include <array>

#include "platform/pixels/pixel_buffer.h"

namespace drn {

// The shrink factor for boxes of these radii (full-resolution pixels): up to 4, never more than
// the smallest box, so every box still spans at least a pixel.
int reductionFor(const std::array<int, 3>& radii);

// The blurred picture at 1 / reductionFor(...) of the source's size in each direction (the
// source's own size when the blur is too narrow to shrink). `kernelPixels` and `sigma` are in
// the source's pixels.
PixelBuffer reducedBlur(const PixelBuffer& source, int kernelPixels, float sigma, int threads);

// How much smaller (1 to 4 times in each direction) a screen capture may be read back for a blur
// of `size` and `sigma` content units at `pixelsPerUnit` device pixels per unit, so that each of
// its boxes still spans a few of the capture's pixels. A fixed shrink leaves a small screen's blur
// narrower than one box: nothing is blurred, and the capture shows scaled up in blocks.
int captureShrinkForBlur(float pixelsPerUnit, int size, float sigma);

}  // namespace drn

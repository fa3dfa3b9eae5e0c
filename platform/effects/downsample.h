#pragma once
// Shrinks a picture by an integer factor, each output pixel the mean of its block.
#include "platform/pixels/pixel_buffer.h"

namespace drn {

// The result is ceil(width / factor) x ceil(height / factor); blocks cut by the right or bottom
// edge average the pixels they have. The work is split over `threads`.
PixelBuffer downsample(const PixelBuffer& source, int factor, int threads = 1);

}  // namespace drn

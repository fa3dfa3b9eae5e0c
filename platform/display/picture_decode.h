#pragma once
// Decoding of a picture file on a worker thread.
#include <string>

#include "platform/display/sdl_handles.h"

namespace drn {

// The picture as ABGR8888 pixels, scaled down (never up) to at most maxWidth x maxHeight pixels
// (0: no bound on that side). Null when the file is missing, not a PNG or JPEG, claims a size
// beyond kMaxPictureSide or kMaxPicturePixels, or fails to decode. Thread-safe.
SurfacePtr decodePicture(const std::string& path, int maxWidth, int maxHeight);

}  // namespace drn

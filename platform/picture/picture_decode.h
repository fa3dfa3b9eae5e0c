#pragma once
// Decoding of a picture file on a worker thread.
#include <cstddef>
#include <string>

#include "platform/pixels/sdl_handles.h"

namespace drn {

class DecodeMemory;

// The picture as ABGR8888 pixels, scaled down (never up) to at most maxWidth x maxHeight pixels
// (0: no bound on that side). It is decoded row by row straight to that size (a JPEG by its own
// scaled decoding first), so the file's full-size pixels are never held, except for an interlaced
// PNG, whose passes need the whole picture once. Null when the file is missing, not a PNG or JPEG,
// claims a size beyond kMaxPictureSide or kMaxPicturePixels, or fails to decode. Thread-safe.
// A picture whose every pixel is opaque (a file without transparency, or one whose alpha is 255
// throughout) comes with the blend mode SDL_BLENDMODE_NONE, any other with SDL_BLENDMODE_BLEND:
// what is below it shows through nowhere.
// `memory`, when given, is taken from for what the decode holds, once its header is read and
// before it allocates; `held` receives that figure.
SurfacePtr decodePicture(const std::string& path, int maxWidth, int maxHeight,
                         DecodeMemory* memory = nullptr, size_t* held = nullptr);

}  // namespace drn

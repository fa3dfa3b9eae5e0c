#pragma once
// Whether a PNG or JPEG file on disk is whole, checked without decoding it to pixels (see
// PictureStreamCheck, which this feeds the file to).
#include <string>

namespace drn {

// Empty when the file at `path` is a whole PNG or JPEG; otherwise what is wrong. Thread-safe.
std::string pictureStructureFault(const std::string& path);

}  // namespace drn

#pragma once
// Whether a PNG or JPEG file is whole, checked without decoding it to pixels: the faults a
// decoder stops at or paints over (a broken chunk, data cut short, no end marker) are found in a
// pass over the file that holds no more than a few kilobytes of it at once.
#include <string>

#include "platform/picture/picture_header.h"

namespace drn {

// Empty when the file at `path`, whose header read as `header`, is whole; otherwise what is wrong.
// PNG: IHDR first with a valid depth and colour type, a palette where one is needed, every
// critical chunk's CRC, consecutive IDAT chunks whose zlib stream inflates to exactly the rows
// IHDR asks for with a valid filter byte on each, and IEND. JPEG: every segment whole, a frame
// before the first scan, and the end marker after the last. Thread-safe.
std::string pictureStructureFault(const std::string& path, const PictureHeader& header);

}  // namespace drn

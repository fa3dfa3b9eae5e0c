#pragma once
// The pixel size a PNG or JPEG file claims, read from its header without decoding it, so that a
// hostile or broken file cannot make the decoder allocate without bound.
#include <cstdint>
#include <optional>
#include <string>

namespace drn {

struct PictureHeader {
  enum class Format { Png, Jpeg };
  Format format = Format::Png;
  int width = 0, height = 0;
};

// Nullopt when the file cannot be read or is neither a PNG nor a JPEG with a frame header.
std::optional<PictureHeader> readPictureHeader(const std::string& path);

// The largest side a picture may claim before it is refused.
inline constexpr int kMaxPictureSide = 16384;
// The most pixels a picture may claim: 4096 x 4096, 64 MiB once decoded to 32 bits a pixel. An
// item's tile picture is 512 x 512 and its featured picture 1024 x 1024, so a real one is 16 times
// below it; past it, a small file could cost the decoder gigabytes.
inline constexpr int64_t kMaxPicturePixels = int64_t{4096} * 4096;

// Whether `header` names a size the decoder may be given: both sides from 1 to kMaxPictureSide
// and no more than kMaxPicturePixels in all.
bool isDecodableSize(const PictureHeader& header);

// The header of a picture the decoder may be given: readable, with both sides from 1 to
// kMaxPictureSide and no more than kMaxPicturePixels in all; nullopt otherwise.
std::optional<PictureHeader> readDecodableHeader(const std::string& path);

}  // namespace drn

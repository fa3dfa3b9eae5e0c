#pragma once
// The pixel size a PNG or JPEG file claims, read from its header without decoding it, so that a
// hostile or broken file cannot make the decoder allocate without bound.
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

// The header of a picture the decoder may be given: readable, with both sides from 1 to
// kMaxPictureSide; nullopt otherwise.
std::optional<PictureHeader> readDecodableHeader(const std::string& path);

}  // namespace drn

#pragma once
// A small PNG encoder for the shop's generated pictures: 8-bit RGB, one zlib stream.
#include <cstdint>
#include <string>
#include <vector>

namespace drn::shop {

// `rgb` holds width * height * 3 bytes, rows top to bottom.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgb);

// A well-formed PNG whose header claims `width` x `height` while its data is a few bytes: the
// picture a decoder must refuse rather than allocate for.
std::string encodeOversizedPngHeader(uint32_t width, uint32_t height);

}  // namespace drn::shop

#pragma once
// PNG files written chunk by chunk, so a test can make exactly the broken or unusual file it
// needs: a bad CRC, a missing chunk, a header that does not fit its data, grey with transparency.
#include <SDL2/SDL_image.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace drn::test {

inline std::string bigEndian32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A chunk with its length and CRC; `crcDelta` spoils the CRC.
inline std::string pngChunk(const std::string& type, const std::string& data,
                            uint32_t crcDelta = 0) {
  const std::string typed = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
  return bigEndian32(uint32_t(data.size())) + typed + bigEndian32(uint32_t(crc) + crcDelta);
}

inline std::string pngIhdr(uint32_t width, uint32_t height, int depth, int colourType,
                           int interlace = 0) {
  return pngChunk("IHDR", bigEndian32(width) + bigEndian32(height) + char(depth) +
                              char(colourType) + '\0' + '\0' + char(interlace));
}

inline std::string zlibOf(const std::string& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  out.resize(size);
  return out;
}

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Rows of `rowBytes` bytes each, filter type 0, filled by `byteAt(x, y)`.
template <typename ByteAt>
std::string pngRows(int rows, int rowBytes, ByteAt byteAt) {
  std::string raw;
  for (int y = 0; y < rows; ++y) {
    raw += '\0';
    for (int x = 0; x < rowBytes; ++x) raw += char(byteAt(x, y));
  }
  return raw;
}

// A whole 8-bit RGB picture of one colour.
inline std::string solidRgbPng(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t rgb[3] = {r, g, b};
  return kPngSignature + pngIhdr(width, height, 8, 2) +
         pngChunk("IDAT",
                  zlibOf(pngRows(height, width * 3, [&](int x, int) { return rgb[x % 3]; }))) +
         pngChunk("IEND", "");
}

// A whole baseline JPEG of a gradient, made by the picture library through a file at `path`.
inline std::string gradientJpeg(int width, int height, const std::string& path) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x] =
          SDL_MapRGBA(s->format, uint8_t(x * 255 / width), uint8_t(y * 255 / height), 128, 255);
  IMG_SaveJPG(s, path.c_str(), 90);
  SDL_FreeSurface(s);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace drn::test

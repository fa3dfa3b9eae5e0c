/*
 * Assembles a PNG in a string: signature, then header, data and end chunks. encodePng filters the
 * rows and compresses them into a single data chunk; encodeOversizedPngHeader uses the same chunk
 * writer but lets the header and the data disagree on purpose.
 */
#include "tools/sample-shop/png_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace drn::shop {
namespace {

// PNG integers are big-endian: 512 becomes 00 00 02 00.
void putU32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// The length counts the data alone, while the checksum covers type and data, hence the joined
// string.
void putChunk(std::string& out, const char type[4], const std::string& data) {
  putU32(out, static_cast<uint32_t>(data.size()));
  std::string typed(type, 4);
  typed += data;
  out += typed;
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), typed.size());
  putU32(out, static_cast<uint32_t>(crc));
}

std::string header(uint32_t width, uint32_t height) {
  std::string ihdr;
  putU32(ihdr, width);
  putU32(ihdr, height);
  ihdr += '\x08';                // bit depth
  ihdr += '\x02';                // colour type: RGB
  ihdr += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
  return ihdr;
}

std::string deflate(const std::vector<uint8_t>& raw) {
  // Worst-case size going in; compress2 overwrites it with the real one, to which the buffer is
  // then cut.
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, raw.data(), raw.size(), 6) != Z_OK)
    throw std::runtime_error("PNG compression failed");
  out.resize(size);
  return out;
}

const char kSignature[] = "\x89PNG\r\n\x1a\n";

}  // namespace

std::string encodePng(int width, int height, const std::vector<uint8_t>& rgb) {
  const size_t stride = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> filtered;
  filtered.reserve((stride + 1) * height);
  for (int y = 0; y < height; ++y) {
    // Filter "Sub": the gradients then compress to a fraction of their raw size.
    filtered.push_back(1);
    // Each byte is stored as the difference from the same channel one pixel to the left, modulo
    // 256: 10 after 250 is stored as 16.
    const uint8_t* row = rgb.data() + y * stride;
    for (size_t x = 0; x < stride; ++x)
      filtered.push_back(static_cast<uint8_t>(row[x] - (x >= 3 ? row[x - 3] : 0)));
  }
  std::string png(kSignature, 8);
  putChunk(png, "IHDR", header(width, height));
  putChunk(png, "IDAT", deflate(filtered));
  putChunk(png, "IEND", "");
  return png;
}

std::string encodeOversizedPngHeader(uint32_t width, uint32_t height) {
  std::string png(kSignature, 8);
  putChunk(png, "IHDR", header(width, height));
  // A valid stream of 64 zero bytes, so chunks and checksums hold.
  putChunk(png, "IDAT", deflate(std::vector<uint8_t>(64, 0)));
  putChunk(png, "IEND", "");
  return png;
}

}  // namespace drn::shop

/*
 * Learns a picture's format and claimed pixel size from its header fields alone. The first two
 * bytes choose the PNG or the JPEG reader, which takes over the open stream and gives nullopt at
 * the first byte that does not fit. The size bounds are a separate step, so a claimed size can be
 * had without them, or already checked through readDecodableHeader.
 */
#include "platform/picture/picture_header.h"

#include <array>
#include <cstdint>
#include <fstream>

#include "platform/picture/big_endian.h"

namespace drn {

namespace {

std::optional<PictureHeader> readPng(std::ifstream& in) {
  // Signature (8), then the IHDR chunk: length (4), type (4), width (4), height (4).
  std::array<unsigned char, 24> b{};
  if (!in.read(reinterpret_cast<char*>(b.data()), b.size())) return std::nullopt;
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (int i = 0; i < 8; ++i)
    if (b[i] != kSignature[i]) return std::nullopt;
  if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
  uint32_t w = bigEndian32(&b[16]), h = bigEndian32(&b[20]);
  // A side past int's range would turn negative in the cast below, so both sides become int's
  // largest value, which isDecodableSize refuses.
  if (w > 0x7fffffff || h > 0x7fffffff)
    return PictureHeader{PictureHeader::Format::Png, 0x7fffffff, 0x7fffffff};
  return PictureHeader{PictureHeader::Format::Png, static_cast<int>(w), static_cast<int>(h)};
}

bool isStartOfFrame(int marker) {
  // SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<PictureHeader> readJpeg(std::ifstream& in) {
  in.seekg(2);  // past SOI
  for (int segments = 0; segments < 4096; ++segments) {
    int c = in.get();
    if (c != 0xff) return std::nullopt;
    int marker = in.get();
    while (marker == 0xff) marker = in.get();  // fill bytes
    if (marker == EOF) return std::nullopt;
    // These markers stand alone: no length follows, so reading one would take the next marker's
    // bytes for it.
    if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) continue;
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // end or scan before a frame
    std::array<unsigned char, 2> len{};
    if (!in.read(reinterpret_cast<char*>(len.data()), 2)) return std::nullopt;
    int length = bigEndian16(len.data());
    // The length counts its own two bytes: 16 leaves 14 to skip, while 0 or 1 would move the
    // stream backwards.
    if (length < 2) return std::nullopt;
    if (isStartOfFrame(marker)) {
      // precision (1), height (2), width (2)
      std::array<unsigned char, 5> f{};
      if (length < 7 || !in.read(reinterpret_cast<char*>(f.data()), f.size())) return std::nullopt;
      return PictureHeader{PictureHeader::Format::Jpeg, bigEndian16(&f[3]), bigEndian16(&f[1])};
    }
    // A seek past the file's end may succeed; the next get() then returns EOF, which is not 0xff,
    // and ends the walk.
    in.seekg(length - 2, std::ios::cur);
    if (!in) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PictureHeader> readPictureHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::array<unsigned char, 2> start{};
  if (!in.read(reinterpret_cast<char*>(start.data()), 2)) return std::nullopt;
  in.seekg(0);
  if (start[0] == 0x89 && start[1] == 'P') return readPng(in);
  if (start[0] == 0xff && start[1] == 0xd8) return readJpeg(in);
  return std::nullopt;
}

// Both bounds matter: 16384 x 1024 is exactly kMaxPicturePixels and passes, while 16384 x 1025
// fails on the product alone.
bool isDecodableSize(const PictureHeader& header) {
  return header.width > 0 && header.height > 0 && header.width <= kMaxPictureSide &&
         header.height <= kMaxPictureSide &&
         int64_t{header.width} * header.height <= kMaxPicturePixels;
}

std::optional<PictureHeader> readDecodableHeader(const std::string& path) {
  auto header = readPictureHeader(path);
  if (!header || !isDecodableSize(*header)) return std::nullopt;
  return header;
}

}  // namespace drn

// The bound on what one picture may claim: its sides and its pixels in all.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/picture/picture_decode.h"
#include "platform/picture/picture_header.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/temp_dir.h"

namespace drn::test {
namespace {

TEST(PictureBounds, AHeaderClaimingMoreThan16MegapixelsIsRefused) {
  const std::string dir = makeTempDir("bounds");
  struct Row {
    uint32_t width, height;
    bool decodable;
  } rows[] = {
      {512, 512, true},  {1024, 1024, true},  {4096, 4096, true},  {8192, 2048, true},
      {16384, 1, true},  {4097, 4096, false}, {8192, 8192, false}, {16384, 16384, false},
      {16385, 1, false}, {1, 16385, false},
  };
  for (const auto& row : rows) {
    const std::string path = dir + "/claim.png";
    // A header alone: the bound is decided before any pixel data is looked at.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << kPngSignature + pngIhdr(row.width, row.height, 8, 6);
    EXPECT_EQ(readDecodableHeader(path).has_value(), row.decodable)
        << row.width << " x " << row.height;
  }
}

// A real 8192 x 8192 picture, small on disk (1 bit a pixel, all black, about 10 kB) and 256 MiB
// once decoded, is not decoded at all.
TEST(PictureBounds, AWholePictureOverTheBoundIsNotDecoded) {
  const std::string dir = makeTempDir("bounds");
  const std::string path = dir + "/wide.png";
  const std::string raw = pngRows(8192, 1024, [](int, int) { return 0; });
  std::ofstream(path, std::ios::binary) << kPngSignature + pngIhdr(8192, 8192, 1, 0) +
                                               pngChunk("IDAT", zlibOf(raw)) + pngChunk("IEND", "");
  EXPECT_FALSE(decodePicture(path, 512, 512));
}

}  // namespace
}  // namespace drn::test

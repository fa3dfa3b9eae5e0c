// Pictures keep their colours whatever the pixel format of their file: grey at low and high bit
// depths with a transparent grey value, a palette with transparent entries, RGB at 16 bits.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/picture/picture_decode.h"
#include "tests/platform/display/headless_display.h"
#include "tests/support/picture_bytes.h"

namespace drn::test {
namespace {

struct Fixture {
  const char* label;
  std::string bytes;
  Rgba left, right;  // as drawn over blue; the right half is transparent where the file says so
};

// 16 x 16, its left half one value and its right half another, each row `rowBytes` long.
std::string halves(int depth, int colourType, int rowBytes, const std::string& leftBytes,
                   const std::string& rightBytes, const std::string& extra) {
  const std::string raw = pngRows(16, rowBytes, [&](int x, int) {
    const std::string& half = x < rowBytes / 2 ? leftBytes : rightBytes;
    return static_cast<uint8_t>(half[x % half.size()]);
  });
  return kPngSignature + pngIhdr(16, 16, depth, colourType) + extra +
         pngChunk("IDAT", zlibOf(raw)) + pngChunk("IEND", "");
}

std::vector<Fixture> fixtures() {
  const Rgba blue{0, 0, 255};
  return {
      // Grey 4 bits: 0x5 (85) on the left, 0xF (transparent by tRNS) on the right.
      {"grey, 4 bits, tRNS",
       halves(4, 0, 8, "\x55", "\xff", pngChunk("tRNS", {"\0\x0f", 2})),
       {85, 85, 85},
       blue},
      // Grey 16 bits: 0xC0C0 (192) on the left, 0 (transparent by tRNS) on the right.
      {"grey, 16 bits, tRNS",
       halves(16, 0, 32, "\xc0\xc0", {"\0\0", 2}, pngChunk("tRNS", {"\0\0", 2})),
       {192, 192, 192},
       blue},
      // Grey 2 bits without tRNS: 1 (85) and 3 (255), both opaque.
      {"grey, 2 bits", halves(2, 0, 4, "\x55", "\xff", ""), {85, 85, 85}, {255, 255, 255}},
      // Palette: entry 0 red, entry 1 green made transparent.
      {"palette, tRNS",
       halves(8, 3, 16, {"\0", 1}, "\x01",
              pngChunk("PLTE", {"\xff\0\0\0\xff\0", 6}) + pngChunk("tRNS", {"\xff\0", 2})),
       {255, 0, 0},
       blue},
      // RGB 16 bits: orange and teal.
      {"RGB, 16 bits",
       halves(16, 2, 96, {"\xff\xff\x80\x80\0\0", 6}, {"\0\0\x80\x80\x80\x80", 6}, ""),
       {255, 128, 0},
       {0, 128, 128}},
  };
}

class PictureColours : public HeadlessDisplayTest {
 protected:
  std::string dir = makeTempDir("colours");
};

TEST_F(PictureColours, EachPixelFormatIsDrawnInItsOwnColours) {
  stage.setBackground(colors::black);
  auto& backdrop = stage.add<Rectangle>(320, 480);
  backdrop.setPosition(160, 240);
  backdrop.setFill(Color{0, 0, 1, 1});
  std::vector<Image*> images;
  const auto cases = fixtures();
  for (size_t k = 0; k < cases.size(); ++k) {
    const std::string path = dir + "/" + std::to_string(k) + ".png";
    std::ofstream(path, std::ios::binary) << cases[k].bytes;
    auto& image = stage.add<Image>(path, 80, 80);
    image.setPosition(60 + 100 * static_cast<float>(k % 3), 60 + 100 * static_cast<float>(k / 3));
    images.push_back(&image);
  }
  ASSERT_TRUE(h.waitForIdle());
  display.render();
  auto frame = display.readPixels();
  ASSERT_TRUE(frame);
  for (size_t k = 0; k < cases.size(); ++k) {
    ASSERT_EQ(images[k]->state(), Image::State::Ready) << cases[k].label;
    const float x = images[k]->x(), y = images[k]->y();
    EXPECT_TRUE(near(h.pixelAt(*frame, x - 20, y), cases[k].left, 8)) << cases[k].label;
    EXPECT_TRUE(near(h.pixelAt(*frame, x + 20, y), cases[k].right, 8)) << cases[k].label;
  }
}

}  // namespace
}  // namespace drn::test

#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include "platform/display/box_blur.h"
#include "platform/display/sdl_handles.h"
#include "platform/display/stage.h"
#include "tests/platform/display/headless_display.h"

namespace drn::test {
namespace {

PixelBuffer halves(int w, int h) {
  PixelBuffer b{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.rgba[static_cast<size_t>(y) * w + x] = x < w / 2 ? 0xff000000u : 0xffffffffu;
  return b;
}

int red(const PixelBuffer& b, int x, int y) {
  return static_cast<int>(b.rgba[static_cast<size_t>(y) * b.width + x] & 0xff);
}

TEST(BoxBlur, RadiiFollowSigmaWithinTheKernel) {
  struct Case {
    float sigma;
    int kernel;
    int minRadius, maxRadius;
  };
  const Case cases[] = {
      {0, 50, 0, 0},    // no blur
      {2, 100, 1, 2},   // small sigma, roomy kernel: the sigma decides
      {120, 50, 8, 8},  // the kernel decides: three boxes of 8 span 48 pixels
      {120, 1, 0, 0},
  };
  for (const Case& c : cases) {
    for (int r : boxRadiiFor(c.sigma, c.kernel)) {
      EXPECT_GE(r, c.minRadius) << c.sigma << " " << c.kernel;
      EXPECT_LE(r, c.maxRadius) << c.sigma << " " << c.kernel;
    }
  }
}

TEST(BoxBlur, SmoothsAStepAndKeepsFlatAreas) {
  PixelBuffer b = halves(100, 20);
  gaussianBlur(b, 30, 5);
  // Far from the edge nothing changes; across it the values climb steadily.
  EXPECT_EQ(red(b, 5, 10), 0);
  EXPECT_EQ(red(b, 95, 10), 255);
  EXPECT_NEAR(red(b, 50, 10), 128, 30);
  int previous = -1;
  for (int x = 35; x < 65; ++x) {
    EXPECT_GE(red(b, x, 10), previous) << x;
    previous = red(b, x, 10);
  }
  EXPECT_GT(red(b, 46, 10), 20);
  EXPECT_LT(red(b, 54, 10), 235);
  // Rows alike stay alike: the vertical passes add nothing to a horizontal step.
  EXPECT_EQ(red(b, 48, 0), red(b, 48, 19));
}

TEST(CaptureBlur, CaptureHoldsTheScreenAndBlurArrivesLater) {
  HeadlessDisplay h(640, 1040);
  Display& display = h.display;
  display.stage().setBackground(colors::black);
  auto& white = display.stage().add<Rectangle>(160, 600);
  white.setAnchor(0, 0);
  white.setPosition(160, -40);
  white.setFill(colors::white);

  std::unique_ptr<Image> capture = display.captureScreen();
  ASSERT_TRUE(capture);
  EXPECT_FLOAT_EQ(capture->width(), display.metrics().fullw);
  EXPECT_FLOAT_EQ(capture->height(), display.metrics().fullh);
  EXPECT_FLOAT_EQ(capture->anchorX(), 0.5f);
  ASSERT_TRUE(capture->pixels());
  const PixelBuffer& shot = *capture->pixels();
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 1040);
  EXPECT_EQ(red(shot, 318, 500), 0);
  EXPECT_EQ(red(shot, 322, 500), 255);

  Image& backdrop =
      display.stage().add<Image>(capture->pixels(), capture->width(), capture->height());
  backdrop.setPosition(160, 240);
  display.blur(backdrop, 15, 120);
  EXPECT_EQ(display.pendingWork(), 1);
  EXPECT_EQ(backdrop.pixels()->rgba, shot.rgba);  // the capture shows until the blur arrives
  ASSERT_TRUE(h.waitFor([&] { return display.pendingWork() == 0; }));
  const PixelBuffer& blurred = *backdrop.pixels();
  // Size 15 at scale 2: a kernel of 30 pixels, so the step spreads over about 12 each way.
  EXPECT_GT(red(blurred, 314, 500), 10);
  EXPECT_LT(red(blurred, 326, 500), 245);
  EXPECT_EQ(red(blurred, 280, 500), 0);
  EXPECT_EQ(red(blurred, 360, 500), 255);
  // And the blurred pixels are what is drawn.
  Rgba drawn = h.drawnAt(160 - 1, 240);
  EXPECT_GT(drawn.r, 40);
  EXPECT_LT(drawn.r, 215);
  // The capture itself is untouched.
  EXPECT_EQ(red(shot, 318, 500), 0);
}

TEST(CaptureBlur, BlurOfARemovedPictureIsDropped) {
  HeadlessDisplay h(320, 480);
  auto capture = h.display.captureScreen();
  Image& backdrop = h.display.stage().add<Image>(capture->pixels(), 320, 480);
  h.display.blur(backdrop, 15, 120);
  backdrop.removeSelf();
  ASSERT_TRUE(h.waitFor([&] { return h.display.pendingWork() == 0; }));
}

TEST(Screenshot, SavedAsAPngOfTheDevicePixels) {
  HeadlessDisplay h(320, 480);
  h.display.stage().setBackground(Color::rgb8(0, 255, 0));
  h.display.render();
  const std::string path = makeTempDir("shot") + "/frame.png";
  ASSERT_TRUE(h.display.saveScreenshot(path));
  SurfacePtr s(IMG_Load(path.c_str()));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->w, 320);
  EXPECT_EQ(s->h, 480);
  SurfacePtr rgba(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ABGR8888, 0));
  EXPECT_TRUE(near(unpack(static_cast<uint32_t*>(rgba->pixels)[0]), {0, 255, 0}));
  EXPECT_FALSE(h.display.saveScreenshot("/nonexistent-dir/frame.png"));
}

}  // namespace
}  // namespace drn::test

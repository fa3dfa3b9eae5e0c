#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include "platform/display/stage.h"
#include "platform/effects/box_blur.h"
#include "platform/effects/downsample.h"
#include "platform/effects/reduced_blur.h"
#include "platform/pixels/sdl_handles.h"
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

// Red at a pixel of `frame`, read from a picture of the same area at whatever resolution.
int redOver(const PixelBuffer& b, const PixelBuffer& frame, int x, int y) {
  return red(b, x * b.width / frame.width, y * b.height / frame.height);
}

PixelBuffer noise(int w, int h) {
  PixelBuffer b{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  uint32_t state = 12345;
  for (auto& p : b.rgba) {
    state = state * 1664525u + 1013904223u;
    p = state;
  }
  return b;
}

// Black, with the right half of the content area white from above the top to below the bottom.
void blackWithAWhiteRightHalf(Display& display) {
  display.stage().setBackground(colors::black);
  auto& white = display.stage().add<Rectangle>(160, 600);
  white.setAnchor(0, 0);
  white.setPosition(160, -40);
  white.setFill(colors::white);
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

TEST(BoxBlur, SameResultOnAnyNumberOfThreads) {
  const PixelBuffer source = noise(97, 61);
  PixelBuffer alone = source;
  gaussianBlur(alone, 40, 6, 1);
  for (int threads : {2, 5, 200}) {
    PixelBuffer split = source;
    gaussianBlur(split, 40, 6, threads);
    EXPECT_EQ(split.rgba, alone.rgba) << threads;
  }
}

TEST(BoxBlur, AveragesOfWhiteAndBlackStayExact) {
  // The reciprocal used for the mean must not lose the top or bottom of the range.
  for (uint32_t v : {0xffffffffu, 0u, 0x80808080u}) {
    PixelBuffer b{31, 7, std::vector<uint32_t>(31 * 7, v)};
    gaussianBlur(b, 100, 40);
    for (uint32_t p : b.rgba) ASSERT_EQ(p, v);
  }
}

TEST(Downsample, EachPixelIsTheMeanOfItsBlockEdgesIncluded) {
  PixelBuffer b{5, 3, std::vector<uint32_t>(15, 0)};
  b.rgba[0] = 0x000000ffu;  // red 255 in the top-left block only
  b.rgba[4] = 0xff000000u;  // the cut-off right column: its block is 1 x 2 pixels
  PixelBuffer small = downsample(b, 2);
  ASSERT_EQ(small.width, 3);
  ASSERT_EQ(small.height, 2);
  EXPECT_EQ(small.rgba[0], 64u);          // 255 / 4, rounded
  EXPECT_EQ(small.rgba[2], 0x80000000u);  // alpha 255 / 2, rounded
  EXPECT_EQ(small.rgba[3] | small.rgba[5], 0u);
  const PixelBuffer source = noise(64, 40);
  EXPECT_EQ(downsample(source, 4, 3).rgba, downsample(source, 4, 1).rgba);
}

TEST(ReducedBlur, WideBlursShrinkNarrowOnesKeepTheSize) {
  EXPECT_EQ(reductionFor({0, 0, 0}), 1);
  EXPECT_EQ(reductionFor({2, 3, 3}), 2);
  EXPECT_EQ(reductionFor({7, 7, 7}), 4);
  const PixelBuffer step = halves(400, 40);
  PixelBuffer wide = reducedBlur(step, 45, 360, 2);
  EXPECT_EQ(wide.width, 100);
  EXPECT_EQ(wide.height, 10);
  // Still a spread step: dark on the left, light on the right, climbing in between.
  EXPECT_EQ(redOver(wide, step, 10, 20), 0);
  EXPECT_EQ(redOver(wide, step, 390, 20), 255);
  EXPECT_GT(redOver(wide, step, 196, 20), 20);
  EXPECT_LT(redOver(wide, step, 204, 20), 235);
  PixelBuffer narrow = reducedBlur(step, 6, 1, 2);
  EXPECT_EQ(narrow.width, 400);
}

TEST(CaptureBlur, CleanStageIsCapturedWithoutARedraw) {
  HeadlessDisplay h(320, 480);
  h.display.stage().setBackground(colors::white);
  h.display.render();
  const int frames = h.display.framesDrawn();
  auto clean = h.display.captureScreen();
  EXPECT_EQ(h.display.framesDrawn(), frames);
  EXPECT_EQ(red(*clean->pixels(), 10, 10), 255);
  // A change not drawn yet is drawn first, so the capture is what the screen is about to show.
  auto& black = h.display.stage().add<Rectangle>(1000, 1000);
  black.setFill(colors::black);
  auto changed = h.display.captureScreen();
  EXPECT_EQ(h.display.framesDrawn(), frames + 1);
  EXPECT_EQ(red(*changed->pixels(), 10, 10), 0);
}

TEST(CaptureBlur, CaptureHoldsTheScreenAndBlurArrivesLater) {
  HeadlessDisplay h(640, 1040);
  Display& display = h.display;
  blackWithAWhiteRightHalf(display);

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
  // Size 15 at scale 2: a kernel of 30 pixels, so the step spreads over about 12 each way. The
  // blur that wide is made at a reduced resolution; the picture keeps its size on screen.
  EXPECT_LT(blurred.width, shot.width);
  EXPECT_FLOAT_EQ(backdrop.width(), capture->width());
  EXPECT_GT(redOver(blurred, shot, 314, 500), 10);
  EXPECT_LT(redOver(blurred, shot, 326, 500), 245);
  EXPECT_EQ(redOver(blurred, shot, 280, 500), 0);
  EXPECT_EQ(redOver(blurred, shot, 360, 500), 255);
  // And the blurred pixels are what is drawn.
  Rgba drawn = h.drawnAt(160 - 1, 240);
  EXPECT_GT(drawn.r, 40);
  EXPECT_LT(drawn.r, 215);
  // The capture itself is untouched.
  EXPECT_EQ(red(shot, 318, 500), 0);
}

TEST(CaptureBlur, ShrunkCaptureHoldsTheSameScreenAtFewerPixels) {
  HeadlessDisplay h(640, 1040);
  Display& display = h.display;
  blackWithAWhiteRightHalf(display);
  std::unique_ptr<Image> full = display.captureScreen();
  std::unique_ptr<Image> small = display.captureScreen(4);
  ASSERT_TRUE(full && small);
  EXPECT_FLOAT_EQ(small->width(), full->width());
  EXPECT_FLOAT_EQ(small->height(), full->height());
  const PixelBuffer& shot = *full->pixels();
  const PixelBuffer& shrunk = *small->pixels();
  EXPECT_EQ(shrunk.width, 160);
  EXPECT_EQ(shrunk.height, 260);
  EXPECT_EQ(redOver(shrunk, shot, 200, 500), 0);
  EXPECT_EQ(redOver(shrunk, shot, 440, 500), 255);
  // The frame itself is untouched by the shrinking.
  EXPECT_EQ(red(*display.readPixels(), 322, 500), 255);
  // A shrunk capture still blurs into a smooth step.
  Image& backdrop = display.stage().add<Image>(small->pixels(), small->width(), small->height());
  backdrop.setPosition(160, 240);
  display.blur(backdrop, 15, 120);
  ASSERT_TRUE(h.waitFor([&] { return display.pendingWork() == 0; }));
  EXPECT_GT(redOver(*backdrop.pixels(), shot, 314, 500), 10);
  EXPECT_LT(redOver(*backdrop.pixels(), shot, 326, 500), 245);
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

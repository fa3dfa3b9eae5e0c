/*
 * Draws small stages on a headless display and compares single pixels with colours worked out by
 * hand. Tests on the shared fixture change its stage, then either render once and read one frame
 * for several probes, or go through `drawnAt`, which brings the frame up to date itself. Probe
 * points are in stage units, while frame and window sizes are in pixels. The last two tests build
 * their own displays, because they need other sizes or more than one.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/display/stage.h"
#include "tests/platform/display/headless_display.h"

namespace drn::test {
namespace {

// 640 x 1040 pixels: scale 2, the visible area 320 x 520 from y = -20.
class Render : public HeadlessDisplayTest {};

// Content 480 units high takes 960 of the 1040 pixels at scale 2. The 80 left over are split into
// 40 above and 40 below, so the visible area starts 20 units above zero.
TEST_F(Render, MetricsFollowTheWindow) {
  const ScreenMetrics& m = display.metrics();
  EXPECT_EQ(m.pixelWidth, 640);
  EXPECT_EQ(m.pixelHeight, 1040);
  EXPECT_FLOAT_EQ(m.scale, 2);
  EXPECT_FLOAT_EQ(m.originY, -20);
  auto frame = display.readPixels();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 640);
  EXPECT_EQ(frame->height, 1040);
}

TEST_F(Render, RectanglesBlendOverTheBackground) {
  stage.setBackground(Color::rgb8(0, 0, 255));
  auto& red = stage.add<Rectangle>(100, 100);
  red.setPosition(60, 60);
  red.setFill(Color::rgb8(255, 0, 0));
  auto& halfGreen = stage.add<Rectangle>(100, 100);
  halfGreen.setPosition(260, 60);
  halfGreen.setFill(Color{0, 1, 0, 1});
  halfGreen.setAlpha(0.5f);
  auto& fadedGroup = stage.add<Group>();
  fadedGroup.setAlpha(0.5f);
  // Alphas multiply down the tree: 0.5 from the fill times 0.5 from the group gives 0.25, so white
  // adds 64 to red and green over the blue.
  auto& quarterWhite = fadedGroup.add<Rectangle>(100, 100);
  quarterWhite.setPosition(60, 260);
  quarterWhite.setFill(Color{1, 1, 1, 0.5f});
  auto& hidden = stage.add<Rectangle>(100, 100);
  hidden.setPosition(260, 260);
  hidden.setVisible(false);
  // Covers 110 to 210 across and 370 to 470 down, with the top left corner's circle centred on
  // (140, 400). The probe at (112, 372) is about 39.6 from that centre, beyond the radius of 30,
  // so the background shows.
  auto& rounded = stage.add<Rectangle>(100, 100, 30);
  rounded.setPosition(160, 420);
  rounded.setFill(Color::rgb8(255, 255, 0));
  // Above the content area, inside the letterbox band that is still on screen.
  auto& band = stage.add<Rectangle>(20, 10);
  band.setPosition(10, -15);

  display.render();
  auto frame = display.readPixels();
  ASSERT_TRUE(frame);
  struct Probe {
    const char* what;
    float x, y;
    Rgba want;
  };
  const Probe probes[] = {
      {"red inside", 60, 60, {255, 0, 0}},
      {"red near its edge", 109, 11, {255, 0, 0}},
      {"background beside red", 112, 60, {0, 0, 255}},
      {"half green over blue", 260, 60, {0, 128, 127}},
      {"fill alpha times group alpha", 60, 260, {64, 64, 255}},
      {"invisible rectangle", 260, 260, {0, 0, 255}},
      {"rounded centre", 160, 420, {255, 255, 0}},
      {"rounded flat side", 160, 371, {255, 255, 0}},
      {"rounded corner cut off", 112, 372, {0, 0, 255}},
      {"in the letterbox band", 10, -15, {255, 255, 255}},
  };
  for (const Probe& p : probes) EXPECT_TRUE(near(h.pixelAt(*frame, p.x, p.y), p.want)) << p.what;
}

TEST_F(Render, ClippingGroupHidesWhatLiesOutsideItsBox) {
  stage.setBackground(colors::black);
  auto& clip = stage.add<Group>();
  // A group is placed by its top left corner and a rectangle by its centre: the box spans 50 to
  // 150 on the stage, and the child 0 to 300 across, 80 to 120 down.
  clip.setSize(100, 100);
  clip.setPosition(50, 50);
  clip.setClipsChildren(true);
  auto& wide = clip.add<Rectangle>(300, 40);  // reaches x = -50 .. 250 in the group
  wide.setPosition(100, 50);
  wide.setFill(colors::white);
  auto frameHas = [&](float x, float y) { return h.drawnAt(x, y).r > 128; };
  EXPECT_TRUE(frameHas(100, 100));
  EXPECT_TRUE(frameHas(52, 100));
  EXPECT_FALSE(frameHas(48, 100));
  EXPECT_FALSE(frameHas(160, 100));
  // Scrolled out of its container entirely: not drawn.
  wide.setPosition(100, 200);
  // The child now spans 230 to 270 down the stage, so the probe at 250 would hit it if clipping
  // failed.
  EXPECT_FALSE(frameHas(100, 150));
  EXPECT_FALSE(frameHas(100, 250));
}

TEST_F(Render, LinesAreDrawnWithTheirThickness) {
  stage.setBackground(colors::white);
  auto& line = stage.add<Line>(Point{20, 100}, Point{300, 100}, 4);
  line.setFill(Color::rgb8(255, 0, 0));
  auto& diagonal = stage.add<Line>(Point{20, 200}, Point{220, 400}, 2);
  diagonal.setFill(colors::black);
  display.render();
  auto frame = display.readPixels();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(near(h.pixelAt(*frame, 160, 100), {255, 0, 0}));
  EXPECT_TRUE(near(h.pixelAt(*frame, 160, 101.5f), {255, 0, 0}));
  EXPECT_TRUE(near(h.pixelAt(*frame, 160, 103), {255, 255, 255}));
  // The diagonal passes exactly through (120, 300); (130, 300) is about 7 units from it, well past
  // its half thickness of 1.
  EXPECT_TRUE(near(h.pixelAt(*frame, 120, 300), {0, 0, 0}, 40));
  EXPECT_TRUE(near(h.pixelAt(*frame, 130, 300), {255, 255, 255}));
}

TEST_F(Render, PixelBufferPictureAndTint) {
  auto pixels = std::make_shared<PixelBuffer>();
  pixels->width = 2;
  pixels->height = 1;
  // Red is the lowest byte and alpha the highest.
  pixels->rgba = {0xff0000ffu, 0xffff0000u};  // red, blue
  auto& picture = stage.add<Image>(pixels, 200, 100);
  picture.setPosition(160, 240);
  EXPECT_EQ(picture.state(), Image::State::Ready);
  // The picture spans 60 to 260, so both probes sit near its outer ends, away from any blending
  // where the two pixels meet.
  EXPECT_TRUE(near(h.drawnAt(70, 240), {255, 0, 0}, 12));
  EXPECT_TRUE(near(h.drawnAt(250, 240), {0, 0, 255}, 12));
  // The fill tints a picture, and zero alpha leaves only the background.
  picture.setFill(Color{1, 1, 1, 0});
  stage.setBackground(colors::black);
  EXPECT_TRUE(near(h.drawnAt(70, 240), {0, 0, 0}));
}

TEST_F(Render, IdleStageIsNotRedrawn) {
  auto& r = stage.add<Rectangle>(10, 10);
  EXPECT_TRUE(display.renderIfDirty());
  const int drawn = display.framesDrawn();
  EXPECT_FALSE(display.renderIfDirty());
  r.setPosition(r.x(), r.y());  // no change
  EXPECT_FALSE(display.renderIfDirty());
  EXPECT_EQ(display.framesDrawn(), drawn);
  r.setFill(colors::black);
  EXPECT_TRUE(display.renderIfDirty());
  EXPECT_EQ(display.framesDrawn(), drawn + 1);
}

TEST(RenderResize, ResizeKeepsTheScreenAndShowsItScaledToFitTheWindow) {
  HeadlessDisplay h(320, 480);
  h.display.render();
  h.display.resize(1536, 2048);
  // The screen is the device's still: its metrics and pictures stay as they were.
  EXPECT_FLOAT_EQ(h.display.metrics().scale, 1);
  // The stage itself is unchanged, yet the resize must still ask for a frame.
  EXPECT_EQ(h.display.metrics().suffix, "");
  // The window is shown the kept screen again.
  EXPECT_TRUE(h.display.renderIfDirty());
  auto frame = h.display.readPixels();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 480);
  // 4.27 times: 1365 x 2048, centred across the width.
  const Display::Presentation& p = h.display.presentation();
  EXPECT_EQ(p.windowWidth, 1536);
  EXPECT_EQ(p.windowHeight, 2048);
  EXPECT_EQ(p.screen.w, 1365);
  EXPECT_EQ(p.screen.h, 2048);
  EXPECT_EQ(p.screen.x, (1536 - 1365) / 2);
  EXPECT_EQ(p.screen.y, 0);
  // Between frames the renderer draws to the window again, so the output size the host reads on a
  // resize is the window's.
  SDL_Renderer* r = SDL_GetRenderer(SDL_GetWindowFromID(h.display.windowId()));
  ASSERT_TRUE(r);
  EXPECT_EQ(SDL_GetRenderTarget(r), nullptr);
}

TEST(RenderTwoDisplays, LiveSideBySide) {
  auto a = std::make_unique<HeadlessDisplay>(320, 480);
  auto b = std::make_unique<HeadlessDisplay>(640, 960);
  a->display.stage().setBackground(Color::rgb8(255, 0, 0));
  b->display.stage().setBackground(Color::rgb8(0, 255, 0));
  EXPECT_TRUE(near(a->drawnAt(10, 10), {255, 0, 0}));
  // Destroying one display must leave the other able to draw and to measure new text.
  a.reset();
  EXPECT_TRUE(near(b->drawnAt(10, 10), {0, 255, 0}));
  auto& t = b->display.stage().add<Text>(b->display.fonts(), "still here", Font::system(), 12);
  EXPECT_GT(t.width(), 0);
}

}  // namespace
}  // namespace drn::test

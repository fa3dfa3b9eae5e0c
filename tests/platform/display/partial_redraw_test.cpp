/*
 * Compares frames drawn only where something changed with the same scene drawn whole, pixel for
 * pixel. The fixture builds a small scene of overlapping, translucent, clipped and stretched
 * objects. A test changes it and renders, keeps those pixels, then forces a whole redraw and
 * counts the pixels that differ. The last test looks instead at the rectangle the display reports
 * as redrawn, since a display that always drew everything would pass the comparisons too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <SDL2/SDL_image.h>

#include "platform/display/stage.h"
#include "platform/pixels/sdl_handles.h"
#include "tests/platform/display/headless_display.h"

namespace drn::test {
namespace {

// A frame that draws again only where something changed must show what a whole frame shows.
class PartialRedraw : public HeadlessDisplayTest {
 protected:
  // These point at objects the stage made in SetUp. After veil->removeSelf() the veil pointer must
  // not be used again.
  Rectangle* veil = nullptr;
  Rectangle* rounded = nullptr;
  Rectangle* inClip = nullptr;
  Group* clip = nullptr;
  Line* line = nullptr;
  Image* picture = nullptr;
  Text* label = nullptr;

  void SetUp() override {
    stage.setBackground(Color::rgb8(20, 40, 200));
    auto pixels = std::make_shared<PixelBuffer>();
    pixels->width = 2;
    pixels->height = 1;
    // Red is the low byte, so this is one opaque red and one opaque green pixel. Stretched to 180
    // x 90, they make a redraw of part of the picture depend on how it is sampled.
    pixels->rgba = {0xff0000ffu, 0xff00ff00u};
    picture = &stage.add<Image>(pixels, 180, 90);
    picture->setPosition(120, 150);
    label = &stage.add<Text>(display.fonts(), "12:34:56", Font::system(), 20);
    label->setPosition(160, 60);
    label->setFill(colors::white);
    veil = &stage.add<Rectangle>(150, 150);
    veil->setPosition(170, 170);
    veil->setFill(Color{1, 1, 0, 1});
    // Being translucent, the veil must be blended over freshly drawn pixels. Drawn again over its
    // own old result, it would come out too yellow.
    veil->setAlpha(0.5f);
    rounded = &stage.add<Rectangle>(90, 60, 18);
    rounded->setPosition(80, 330);
    rounded->setFill(Color::rgb8(255, 0, 255));
    clip = &stage.add<Group>();
    clip->setSize(120, 80);
    clip->setPosition(200, 400);
    clip->setClipsChildren(true);
    inClip = &clip->add<Rectangle>(200, 30);
    inClip->setPosition(60, 40);
    inClip->setFill(colors::white);
    line = &stage.add<Line>(Point{20, 460}, Point{300, 480});
    line->setThickness(3);
    line->setFill(colors::black);
  }

  // Reads the last frame without drawing, so callers render first. A failed read fails the test
  // and gives an empty vector.
  std::vector<uint32_t> frameNow() {
    auto frame = display.readPixels();
    EXPECT_TRUE(frame);
    return frame ? frame->rgba : std::vector<uint32_t>{};
  }
};

TEST_F(PartialRedraw, EveryKindOfChangeShowsAsInAWholeFrame) {
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The changes add up: each starts from the scene the one before left. Order matters, as the veil
  // is removed partway and no later step may touch it.
  const Change changes[] = {
      {"text changes", [&] { label->setText("12:34:55"); }},
      {"overlapping rectangle moves", [&] { veil->setPosition(150, 200); }},
      {"its alpha changes", [&] { veil->setAlpha(0.8f); }},
      {"picture is tinted",
       [&] {
         picture->setFill(Color{1, 0.5f, 0.5f, 1});
       }},
      {"rounded rectangle is hidden", [&] { rounded->setVisible(false); }},
      {"and shown elsewhere",
       [&] {
         rounded->setVisible(true);
         rounded->setPosition(240, 90);
       }},
      {"clipped child slides partly out", [&] { inClip->setPosition(150, 40); }},
      {"clipping group moves", [&] { clip->setPosition(180, 380); }},
      {"line thickens and moves",
       [&] {
         line->setThickness(7);
         line->setPosition(0, -120);
       }},
      {"object is removed", [&] { veil->removeSelf(); }},
      {"object is added",
       [&] {
         auto& dot = stage.add<Rectangle>(30, 30);
         dot.setPosition(130, 160);
         dot.setFill(Color::rgb8(0, 255, 255));
       }},
      {"picture comes to the front", [&] { picture->toFront(); }},
      {"background changes", [&] { stage.setBackground(Color::rgb8(250, 250, 250)); }},
  };
  // Gives the first change an earlier frame to differ from.
  display.render();
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    display.render();
    // Must be read before redrawAll, because the whole frame replaces these pixels.
    const std::vector<uint32_t> partial = frameNow();
    display.redrawAll();
    display.render();
    // Makes sure the reference really was drawn whole; otherwise two partial frames could agree on
    // the same mistake.
    const PixelRect whole = display.lastRedrawn();
    EXPECT_EQ(whole.w, display.metrics().pixelWidth);
    EXPECT_EQ(whole.h, display.metrics().pixelHeight);
    const std::vector<uint32_t> full = frameNow();
    ASSERT_EQ(partial.size(), full.size());
    size_t differing = 0;
    for (size_t k = 0; k < full.size(); ++k) differing += partial[k] != full[k];
    EXPECT_EQ(differing, 0u);
  }
}

// A picture's pixels arrive frames after it was placed, and again after it was far away and let
// go of them: the frames drawn in between only where something changed show it as a whole one.
TEST_F(PartialRedraw, PicturesWhosePixelsArriveLateShowAsInAWholeFrame) {
  const std::string file = makeTempDir("late") + "/green.png";
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ABGR8888));
  SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 0, 200, 0, 255));
  ASSERT_EQ(IMG_SavePNG(s.get(), file.c_str()), 0);
  // The scene is on screen before the picture is added, so its arrival is a change to an existing
  // frame.
  display.render();
  auto& late = stage.add<Image>(file, 120, 120);
  late.setPosition(200, 230);  // under the veil, over the other picture
  // Counts the pixels that differ between the frame as it stands and a whole redraw, which is left
  // as the current frame.
  auto sameAsWhole = [&] {
    const std::vector<uint32_t> partial = frameNow();
    display.redrawAll();
    display.render();
    const std::vector<uint32_t> full = frameNow();
    size_t differing = 0;
    for (size_t k = 0; k < full.size(); ++k) differing += partial[k] != full[k];
    return differing;
  };
  // Waiting also draws, so the pixels that arrived are in the frame compared next.
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_EQ(sameAsWhole(), 0u);
  late.setY(20000);
  // This frame has to be drawn while the picture is far away, or the two moves would cancel out
  // unseen.
  display.render();
  late.setY(230);
  display.render();  // its pixels are on their way again
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_EQ(sameAsWhole(), 0u);
  // Two frames that both lack the picture would also match, so its green is checked directly, at a
  // point within its 140 to 260 by 170 to 290.
  EXPECT_TRUE(near(h.drawnAt(150, 280), {0, 200, 0}, 12));
}

TEST_F(PartialRedraw, TickingTextRedrawsItsOwnBoxOnly) {
  display.render();
  label->setText("12:34:55");
  display.render();
  // Bounds are in content units: at scale 2 with the origin at (0, -20), the label's position
  // (160, 60) is device pixel (320, 160).
  const PixelRect r = display.lastRedrawn();
  const Rect2 text = label->contentBounds();
  const ScreenMetrics& m = display.metrics();
  // The text's box in device pixels, with the two pixels the edges may spread.
  const float left = (text.x - m.originX) * m.scale, top = (text.y - m.originY) * m.scale;
  EXPECT_GE(r.x, left - 2);
  EXPECT_GE(r.y, top - 2);
  EXPECT_LE(r.x + r.w, left + text.w * m.scale + 2);
  EXPECT_LE(r.y + r.h, top + text.h * m.scale + 2);
  EXPECT_GT(r.w * r.h, 0);

  // A change off screen draws nothing again.
  auto& away = stage.add<Rectangle>(20, 20);
  // The first render takes in the adding, so the next one measures only a move from one unseen
  // place to another.
  away.setPosition(-500, -500);
  display.render();
  away.setPosition(-600, -600);
  display.render();
  EXPECT_EQ(display.lastRedrawn().w * display.lastRedrawn().h, 0);
}

}  // namespace
}  // namespace drn::test

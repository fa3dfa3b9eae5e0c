#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/render_entries.h"
#include "platform/display/stage.h"
#include "platform/residency/residency.h"
#include "tests/platform/display/headless_display.h"

namespace drn::test {
namespace {

std::string writeFlat(const std::string& path, int w, int h, SDL_Color c) {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888));
  SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
  EXPECT_EQ(IMG_SavePNG(s.get(), path.c_str()), 0);
  return path;
}

bool holdsPixels(Image& image) {
  auto* entry = static_cast<PictureEntry*>(image.rendererData.get());
  return entry && entry->hasPixels();
}

bool holdsTexture(Text& text) {
  auto* entry = static_cast<TextEntry*>(text.rendererData.get());
  return entry && entry->texture;
}

// 640 x 1040 pixels at scale 2. A clipping list 320 x 400 units at the top of the screen (800
// device pixels high) whose content moves as a scroll container's does.
class Residency : public ::testing::Test {
 protected:
  explicit Residency(size_t budget = 0) : h(640, 1040, "", budget) {
    stage.setBackground(colors::black);
    list.setSize(320, 400);
    list.setClipsChildren(true);
  }
  Image& picture(float y, const std::string& file, float side = 100) {
    auto& image = content.add<Image>(file, side, side);
    image.setPosition(160, y);
    return image;
  }
  void scrollTo(float offset) {
    content.setY(-offset);
    display.render();
  }

  HeadlessDisplay h;
  Display& display = h.display;
  Stage& stage = display.stage();
  Group& list = stage.add<Group>();
  Group& content = list.add<Group>();
  std::string dir = makeTempDir("residency");
  std::string red = writeFlat(dir + "/red.png", 16, 16, {255, 0, 0, 255});
};

TEST_F(Residency, OnlyPicturesNearTheVisibleAreaAreDecodedUntilScrolledTo) {
  Image& shown = picture(200, red);
  Image& belowNear = picture(400 + 300, red);  // 300 units below the list's edge: within one height
  Image& far = picture(20000, red);
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_TRUE(holdsPixels(shown));
  EXPECT_TRUE(holdsPixels(belowNear));
  EXPECT_FALSE(holdsPixels(far));
  EXPECT_EQ(far.state(), Image::State::Pending);

  scrollTo(20000 - 200);
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_TRUE(holdsPixels(far));
  EXPECT_EQ(far.state(), Image::State::Ready);
  EXPECT_TRUE(near(h.drawnAt(160, 200), {255, 0, 0}));
  // The two left behind are far now: their pixels are gone, the objects are not.
  EXPECT_FALSE(holdsPixels(shown));
  EXPECT_FALSE(holdsPixels(belowNear));
  EXPECT_EQ(shown.state(), Image::State::Ready);
  EXPECT_EQ(content.numChildren(), 3u);
}

// A frame is drawn when a picture it shows arrives, not when one near the screen but out of view
// does: that changes no pixel until the list moves, which asks for a frame of its own.
TEST_F(Residency, OnlyAPictureInViewAsksForAFrameWhenItArrives) {
  struct Case {
    const char* what;
    float y;
    bool asksForFrame;
  };
  for (const Case& c :
       {Case{"in view", 200, true}, Case{"below the list, near", 400 + 300, false}}) {
    Image& image = picture(c.y, red);
    display.render();  // places it and asks for its pixels
    ASSERT_FALSE(stage.dirty()) << c.what;
    ASSERT_TRUE(h.waitForDecodesUndrawn()) << c.what;
    EXPECT_TRUE(holdsPixels(image)) << c.what;
    EXPECT_EQ(image.state(), Image::State::Ready) << c.what;
    EXPECT_EQ(stage.dirty(), c.asksForFrame) << c.what;
    image.removeSelf();
    display.render();
  }
}

TEST_F(Residency, LetGoOnlyPastTheWideMarginAndDecodedAgainFromTheFileOnReturn) {
  Image& image = picture(200, red);
  ASSERT_TRUE(h.waitForIdle());
  ASSERT_TRUE(holdsPixels(image));
  const size_t held = display.heldPixelBytes();
  EXPECT_GT(held, 0u);

  // Two list heights above the list: out of the near margin, inside the far one.
  scrollTo(200 + 50 + 2 * 400);
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_TRUE(holdsPixels(image));
  scrollTo(200 + 50 + 3 * 400 + 10);
  EXPECT_FALSE(holdsPixels(image));
  EXPECT_LT(display.heldPixelBytes(), held);

  // The file changes while the picture is away: what comes back is what the file holds now.
  writeFlat(red, 16, 16, {0, 255, 0, 255});
  scrollTo(0);
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_TRUE(holdsPixels(image));
  EXPECT_TRUE(near(h.drawnAt(160, 200), {0, 255, 0}));
}

TEST_F(Residency, APictureDecodingWhenItGoesFarIsNotKept) {
  Image& image = picture(200, writeFlat(dir + "/big.png", 1024, 1024, {0, 0, 255, 255}), 300);
  display.render();  // asked for
  scrollTo(10000);
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_FALSE(holdsPixels(image));
  EXPECT_EQ(display.heldPixelBytes(), 0u);
  scrollTo(0);
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_TRUE(near(h.drawnAt(160, 200), {0, 0, 255}));
}

// A fling reaches pictures before they show: those the list moves towards are asked for from
// two list heights away, those it moves away from (or that stand still) from one.
TEST_F(Residency, PicturesAheadOfTheScrollAreAskedForEarlier) {
  // 1.5 list heights below the list and 1.5 above it.
  Image& below = picture(400 + 600 + 50, red);
  Image& above = picture(-600 - 50, red);
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_FALSE(holdsPixels(below));
  EXPECT_FALSE(holdsPixels(above));
  scrollTo(10);  // the content moves up: towards the one below, away from the one above
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_TRUE(holdsPixels(below));
  EXPECT_FALSE(holdsPixels(above));
}

TEST_F(Residency, TextsRenderInViewAndLetGoFarAway) {
  auto& label = content.add<Text>(display.fonts(), "Twelve o'clock", Font::system(), 20);
  label.setPosition(160, 100);
  auto& farLabel = content.add<Text>(display.fonts(), "Far below", Font::system(), 20);
  farLabel.setPosition(160, 9000);
  display.render();
  EXPECT_TRUE(holdsTexture(label));
  EXPECT_FALSE(holdsTexture(farLabel));
  scrollTo(9000 - 100);
  EXPECT_FALSE(holdsTexture(label));
  EXPECT_TRUE(holdsTexture(farLabel));
  scrollTo(0);
  EXPECT_TRUE(holdsTexture(label));
}

// One picture at 50 x 50 units is 100 x 100 device pixels: 40,000 bytes.
constexpr size_t kPictureBytes = 100 * 100 * 4;

class ResidencyBudget : public Residency {
 protected:
  ResidencyBudget() : Residency(3 * kPictureBytes) {}
  std::string big = writeFlat(dir + "/big.png", 200, 200, {255, 255, 0, 255});
};

TEST_F(ResidencyBudget, HoldsWhatIsOffScreenWithinItAndNeverFreesWhatShows) {
  std::vector<Image*> shown, below;
  for (int i = 0; i < 6; ++i) shown.push_back(&picture(30 + 60 * i, big, 50));
  for (int i = 0; i < 6; ++i) below.push_back(&picture(430 + 60 * i, big, 50));
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_EQ(display.pixelBudget(), 3 * kPictureBytes);
  // Six on screen are over the budget, and all of them are held; nothing more is asked for.
  for (Image* image : shown) EXPECT_TRUE(holdsPixels(*image));
  for (Image* image : below) EXPECT_FALSE(holdsPixels(*image));
  EXPECT_EQ(display.heldPixelBytes(), 6 * kPictureBytes);

  // Scrolled by one list height: the six that show now are held, the six left above let go,
  // least recently drawn first, until the budget holds again.
  scrollTo(400);
  ASSERT_TRUE(h.waitForIdle());
  for (Image* image : below) EXPECT_TRUE(holdsPixels(*image));
  for (Image* image : shown) EXPECT_FALSE(holdsPixels(*image));
  EXPECT_EQ(display.heldPixelBytes(), 6 * kPictureBytes);
  EXPECT_TRUE(near(h.drawnAt(160, 30), {255, 255, 0}));
  EXPECT_TRUE(near(h.drawnAt(160, 330), {255, 255, 0}));
}

TEST_F(ResidencyBudget, OffScreenPicturesStayWithinTheBudget) {
  std::vector<Image*> below;
  for (int i = 0; i < 6; ++i) below.push_back(&picture(430 + 60 * i, big, 50));
  ASSERT_TRUE(h.waitForIdle());
  int held = 0;
  for (Image* image : below) held += holdsPixels(*image);
  EXPECT_EQ(held, 3);
  EXPECT_LE(display.heldPixelBytes(), display.pixelBudget());
  // The nearest were asked for first.
  EXPECT_TRUE(holdsPixels(*below[0]));
  EXPECT_FALSE(holdsPixels(*below[5]));
}

TEST_F(Residency, FramesShowingAPlaceholderAreCounted) {
  display.takePlaceholderFrames();
  Image& image = picture(200, writeFlat(dir + "/big.png", 1024, 1024, {0, 0, 255, 255}), 300);
  display.render();
  EXPECT_EQ(display.takePlaceholderFrames(), 1);
  ASSERT_TRUE(h.waitForIdle());
  ASSERT_TRUE(holdsPixels(image));
  display.takePlaceholderFrames();
  for (int i = 0; i < 3; ++i) scrollTo(static_cast<float>(i));
  EXPECT_EQ(display.takePlaceholderFrames(), 0);
  // A picture whose file is missing fails and is no placeholder.
  picture(100, dir + "/missing.png");
  ASSERT_TRUE(h.waitForIdle());
  display.takePlaceholderFrames();
  scrollTo(4);
  EXPECT_EQ(display.takePlaceholderFrames(), 0);
}

TEST(Nearness, MarginsAroundTheVisibleArea) {
  const SDL_Rect visible{0, 100, 600, 800};
  struct Case {
    const char* what;
    SDL_FRect box;
    float movedY;
    bool onScreen, near, far;
  } cases[] = {
      {"inside", {0, 200, 100, 100}, 0, true, true, false},
      {"one height below, still", {0, 900 + 790, 100, 100}, 0, false, true, false},
      {"past one height below, still", {0, 900 + 810, 100, 100}, 0, false, false, false},
      {"past one height below, coming up", {0, 900 + 810, 100, 100}, -40, false, true, false},
      {"past one height below, going down", {0, 900 + 810, 100, 100}, 40, false, false, false},
      {"two heights above, coming down", {0, 100 - 1600 - 100, 100, 100}, 40, false, true, false},
      {"past three heights above", {0, 100 - 2410 - 100, 100, 100}, 40, false, false, true},
      {"past three widths right", {600 + 1810, 200, 100, 100}, 0, false, false, true},
  };
  for (const Case& c : cases) {
    Nearness n = nearnessOf(c.box, visible, 0, c.movedY);
    EXPECT_EQ(n.onScreen, c.onScreen) << c.what;
    EXPECT_EQ(n.near, c.near) << c.what;
    EXPECT_EQ(n.far, c.far) << c.what;
  }
}

}  // namespace
}  // namespace drn::test

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL2/SDL_image.h>

#include "platform/display/stage.h"
#include "platform/picture/picture_decode.h"
#include "platform/pixels/sdl_handles.h"
#include "tests/platform/display/headless_display.h"

namespace drn::test {
namespace {

// A tile as the dashboard makes it (a tinted placeholder and its "Loading..." text, the picture
// over them, a translucent name band and the name over the picture), at fractional device pixels.
// Whatever the frame leaves out under the picture, it shows the same pixels as when it draws it.
class HiddenUnderPicture : public HeadlessDisplayTest {
 protected:
  static constexpr float kX = 101.3f, kY = 173.7f, kSide = 117.9f;

  // A 48 x 48 PNG of one colour; `hole`: a transparent square in its middle. `alphaChannel`
  // false writes a file without one.
  static std::string writePicture(const std::string& path, bool alphaChannel, bool hole) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(
        0, 48, 48, alphaChannel ? 32 : 24,
        alphaChannel ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_RGB24));
    SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 230, 120, 20, 255));
    if (hole) {
      const SDL_Rect middle{16, 16, 16, 16};
      SDL_FillRect(s.get(), &middle, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    }
    EXPECT_EQ(IMG_SavePNG(s.get(), path.c_str()), 0);
    return path;
  }

  Image& buildTile(const std::string& file) {
    stage.setBackground(Color::rgb8(240, 240, 240));
    auto& placeholder = stage.add<Rectangle>(kSide, kSide);
    placeholder.setPosition(kX, kY);
    placeholder.setFill(Color{0.5f, 0, 0, 0.2f});
    auto& loading = stage.add<Text>(display.fonts(), "Loading...", Font::system(), 16);
    loading.setAnchor(0.5f, 0);
    loading.setPosition(kX, kY);
    loading.setFill(colors::black);
    auto& picture = stage.add<Image>(file, kSide, kSide);
    picture.setPosition(kX, kY);
    auto& band = stage.add<Rectangle>(kSide - 6.6f, 30);
    band.setPosition(kX, kY + 0.35f * kSide + 4.5f);
    band.setFill({1, 1, 1, 0.25f});
    auto& name = stage.add<Text>(display.fonts(), "A Rather Long Item Name", Font::system(), 22);
    name.setPosition(kX, band.y());
    name.setFill(colors::black);
    return picture;
  }

  std::vector<uint32_t> frameNow() {
    auto frame = display.readPixels();
    EXPECT_TRUE(frame);
    return frame ? frame->rgba : std::vector<uint32_t>{};
  }

  static size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    size_t n = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) n += a[k] != b[k];
    return n;
  }
};

TEST_F(HiddenUnderPicture, IsLeftOutOnlyWhereThePictureCoversItAndTheFrameIsTheSame) {
  const std::string dir = makeTempDir("hidden");
  const std::string opaque = writePicture(dir + "/opaque.png", false, false);
  const std::string opaqueAlpha = writePicture(dir + "/opaque-alpha.png", true, false);
  const std::string holed = writePicture(dir + "/holed.png", true, true);
  struct Case {
    const char* what;
    std::string file;
    float shiftX = 0;  // the picture's, in content units
    float alpha = 1;
    Color tint = colors::white;
    size_t hidden = 0;  // of the placeholder and its text
  } cases[] = {
      {"a file without alpha over the same box", opaque, 0, 1, colors::white, 2},
      {"a file whose alpha is 255 throughout", opaqueAlpha, 0, 1, colors::white, 2},
      {"tinted, which lets nothing through", opaque, 0, 1, Color{1, 0.5f, 0.5f, 1}, 2},
      {"a fraction of a pixel aside: the placeholder's edge shows", opaque, 0.2f, 1, colors::white,
       1},
      {"almost opaque", opaque, 0, 0.99f, colors::white, 0},
      {"a transparent hole", holed, 0, 1, colors::white, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stage.removeAllChildren();
    stage.collect();
    display.setPassesOverHidden(true);
    display.render();
    Image& picture = buildTile(c.file);
    picture.setX(kX + c.shiftX);
    picture.setAlpha(c.alpha);
    picture.setFill(c.tint);
    // The placeholder shows first, then the picture arrives over it in a frame drawn only where
    // it changed.
    display.render();
    ASSERT_TRUE(h.waitForIdle());
    display.render();
    const size_t passedOver = display.lastFrameOperations();
    const size_t heldPassedOver = display.heldPixelBytes();
    const std::vector<uint32_t> partial = frameNow();
    display.redrawAll();
    display.render();
    EXPECT_EQ(differing(partial, frameNow()), 0u);

    display.setPassesOverHidden(false);
    display.render();
    EXPECT_EQ(display.lastFrameOperations() - passedOver, c.hidden);
    EXPECT_EQ(differing(partial, frameNow()), 0u);
    // A hidden text lets go of its pixels.
    if (c.hidden == 2) {
      EXPECT_GT(display.heldPixelBytes(), heldPassedOver);
    }
  }
  // Through the hole, the placeholder's tint over the background.
  EXPECT_TRUE(near(h.drawnAt(kX - 15, kY - 15), {218, 192, 192}, 8));
}

TEST(PictureOpacity, ComesFromTheDecode) {
  const std::string dir = makeTempDir("opacity");
  auto write = [&dir](const char* name, SDL_PixelFormatEnum format, Uint8 alpha) {
    const std::string path = dir + "/" + name;
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 8, 8, SDL_BITSPERPIXEL(format), format));
    SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 10, 200, 30, 255));
    const SDL_Rect one{3, 3, 1, 1};
    SDL_FillRect(s.get(), &one, SDL_MapRGBA(s->format, 10, 200, 30, alpha));
    EXPECT_EQ(IMG_SavePNG(s.get(), path.c_str()), 0);
    return path;
  };
  struct Case {
    std::string file;
    bool opaque;
  } cases[] = {
      {write("rgb.png", SDL_PIXELFORMAT_RGB24, 255), true},
      {write("rgba-opaque.png", SDL_PIXELFORMAT_ABGR8888, 255), true},
      {write("rgba-one-pixel-through.png", SDL_PIXELFORMAT_ABGR8888, 254), false},
  };
  for (const Case& c : cases) {
    SurfacePtr s = decodePicture(c.file, 0, 0);
    ASSERT_TRUE(s) << c.file;
    SDL_BlendMode blend;
    ASSERT_EQ(SDL_GetSurfaceBlendMode(s.get(), &blend), 0);
    EXPECT_EQ(blend == SDL_BLENDMODE_NONE, c.opaque) << c.file;
  }
}

}  // namespace
}  // namespace drn::test

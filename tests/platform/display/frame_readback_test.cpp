#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/display/stage.h"
#include "platform/pixels/pixel_buffer.h"
#include "tests/platform/display/headless_display.h"

namespace drn::test {
namespace {

// Two frames that differ everywhere and in detail: a background, a rounded rectangle, a text.
void drawFrame(HeadlessDisplay& h, Color background, Color box, const char* text) {
  Stage& stage = h.display.stage();
  stage.removeAllChildren();
  stage.setBackground(background);
  auto& r = stage.add<Rectangle>(200, 120, 24);
  r.setPosition(160, 200);
  r.setFill(box);
  stage.add<Text>(h.display.fonts(), text, Font::system(), 24).setPosition(160, 400);
  h.display.render();
}

void expectSameFrame(const PixelBuffer& got, const PixelBuffer& want, const char* what) {
  EXPECT_EQ(got.width, want.width) << what;
  EXPECT_EQ(got.height, want.height) << what;
  EXPECT_TRUE(got.rgba == want.rgba) << what << ": the pixels differ";
}

// A frame read later is the frame as it was when the read began, byte for byte what reading it at
// once gives, whatever is drawn meanwhile; in SDL's OpenGL renderer and in its software one.
TEST(ReadPixelsLater, GivesTheFrameAsItWasWhenAskedWhateverIsDrawnMeanwhile) {
  for (const bool software : {false, true}) {
    SCOPED_TRACE(software ? "software renderer" : "default renderer");
    const char* before = std::getenv("DRN_RENDERER");
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    if (software) setenv("DRN_RENDERER", "software", 1);
    auto h = std::make_unique<HeadlessDisplay>();
    if (saved)
      setenv("DRN_RENDERER", saved->c_str(), 1);
    else
      unsetenv("DRN_RENDERER");

    drawFrame(*h, Color::rgb8(20, 40, 200), Color::rgb8(250, 200, 0), "first 12:34");
    const std::shared_ptr<PixelBuffer> first = h->display.readPixels();
    PendingFrame firstLater = h->display.readPixelsLater();
    drawFrame(*h, Color::rgb8(230, 230, 230), Color::rgb8(0, 150, 60), "second 56:78");
    const std::shared_ptr<PixelBuffer> second = h->display.readPixels();
    PendingFrame secondLater = h->display.readPixelsLater();
    ASSERT_TRUE(first && second);
    ASSERT_FALSE(first->rgba == second->rgba);

    // Taken out of order, the second into the buffer that held the first: it is reused.
    PixelBuffer a, b;
    ASSERT_TRUE(firstLater.take(a));
    ASSERT_TRUE(secondLater.take(b));
    expectSameFrame(a, *first, "the first frame");
    expectSameFrame(b, *second, "the second frame");
    EXPECT_FALSE(firstLater) << "a frame is taken once";

    PendingFrame again = h->display.readPixelsLater();
    const uint32_t* storage = a.rgba.data();
    ASSERT_TRUE(again.take(a));
    EXPECT_EQ(a.rgba.data(), storage) << "a buffer of the frame's size is filled as it is";
    expectSameFrame(a, *second, "the second frame again");
  }
}

// A read still under way when its display goes is neither taken nor a crash.
TEST(ReadPixelsLater, OutlivingItsDisplayIsNoFault) {
  PendingFrame pending;
  {
    HeadlessDisplay h;
    drawFrame(h, Color::rgb8(20, 40, 200), Color::rgb8(250, 200, 0), "gone");
    pending = h.display.readPixelsLater();
    PendingFrame dropped = h.display.readPixelsLater();
  }
  // The OpenGL read has lost its buffer (a software read kept its pixels): either way, no fault.
  PixelBuffer into;
  pending.take(into);
  EXPECT_FALSE(pending);
}

}  // namespace
}  // namespace drn::test

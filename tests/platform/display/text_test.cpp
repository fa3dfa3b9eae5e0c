#include <gtest/gtest.h>

#include <cmath>

#include "platform/display/render_entries.h"
#include "platform/display/stage.h"
#include "platform/text/sdl_fonts.h"
#include "tests/platform/display/headless_display.h"

namespace drn::test {
namespace {

// Dark pixels of the frame inside a content rectangle, and outside it within a margin.
struct InkCount {
  int inside = 0, outside = 0;
};

InkCount inkAround(const HeadlessDisplay& h, const PixelBuffer& frame, Rect2 box, float margin) {
  const ScreenMetrics& m = h.display.metrics();
  InkCount count;
  auto toPx = [&](float c, float origin) {
    return static_cast<int>(std::floor((c - origin) * m.scale));
  };
  int x0 = toPx(box.x - margin, m.originX), x1 = toPx(box.right() + margin, m.originX);
  int y0 = toPx(box.y - margin, m.originY), y1 = toPx(box.bottom() + margin, m.originY);
  int bx0 = toPx(box.x, m.originX), bx1 = toPx(box.right(), m.originX) + 1;
  int by0 = toPx(box.y, m.originY), by1 = toPx(box.bottom(), m.originY) + 1;
  for (int y = std::max(0, y0); y < std::min(frame.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(frame.width, x1); ++x) {
      Rgba p = unpack(frame.rgba[static_cast<size_t>(y) * frame.width + x]);
      if (p.r > 128) continue;
      bool in = x >= bx0 && x < bx1 && y >= by0 && y < by1;
      (in ? count.inside : count.outside)++;
    }
  return count;
}

class TextRender : public HeadlessDisplayTest {
 protected:
  TextRender() { stage.setBackground(colors::white); }

  // A frame drawn now, and its ink around `box`.
  InkCount drawnInk(Rect2 box, float margin) {
    display.render();
    auto frame = display.readPixels();
    EXPECT_TRUE(frame);
    return frame ? inkAround(h, *frame, box, margin) : InkCount{};
  }
};

TEST_F(TextRender, SingleLineIsDrawnInsideItsBox) {
  for (Font font :
       {Font::system(), Font::systemBold(),
        Font::fromFile(std::string(DRN_SOURCE_DIR) + "/resources/LuckiestGuy-Regular.ttf")}) {
    SCOPED_TRACE(font.file);
    stage.removeAllChildren();
    auto& t = stage.add<Text>(display.fonts(), "Hello, shop 123", font, 20);
    t.setPosition(160, 200);
    EXPECT_GT(t.width(), 60);
    EXPECT_GT(t.height(), 15);
    InkCount ink = drawnInk(t.contentBounds(), 20);
    EXPECT_GT(ink.inside, 100);
    EXPECT_EQ(ink.outside, 0);
  }
}

TEST_F(TextRender, WrappedTextIsTallerAndStaysInItsColumn) {
  const std::string words =
      "Drenlowe shows the daily item shop, a column of tiles with names "
      "and prices, and a countdown to the next rotation.";
  auto& line = stage.add<Text>(display.fonts(), "Drenlowe", Font::system(), 12);
  auto& wrapped = stage.add<Text>(display.fonts(), words, Font::system(), 12, 150);
  wrapped.setAnchor(0, 0);
  wrapped.setPosition(20, 100);
  EXPECT_FLOAT_EQ(wrapped.width(), 150);
  EXPECT_GT(wrapped.height(), 4 * line.height());
  TextSize measured = display.fonts().measure(Font::system(), 12, words, 150);
  EXPECT_FLOAT_EQ(measured.h, wrapped.height());
  line.setVisible(false);
  InkCount ink = drawnInk(wrapped.contentBounds(), 30);
  EXPECT_GT(ink.inside, 500);
  EXPECT_EQ(ink.outside, 0);
}

TEST_F(TextRender, NewlineBreaksASingleLineText) {
  auto& one = stage.add<Text>(display.fonts(), "first", Font::system(), 12);
  auto& two = stage.add<Text>(display.fonts(), "first\nsecond", Font::system(), 12);
  EXPECT_GT(two.height(), 1.8f * one.height());
  EXPECT_LT(two.width(), 2 * one.width());
}

TEST_F(TextRender, AlignmentPlacesShortLinesInTheColumn) {
  struct Case {
    Align align;
    float inkFrom, inkTo;  // where the ink must lie, as a share of the column
  };
  const Case cases[] = {
      {Align::Left, 0, 0.6f}, {Align::Center, 0.2f, 0.8f}, {Align::Right, 0.4f, 1}};
  for (const Case& c : cases) {
    stage.removeAllChildren();
    auto& t = stage.add<Text>(display.fonts(), "short", Font::system(), 12, 300, c.align);
    t.setPosition(160, 200);
    display.render();
    auto frame = display.readPixels();
    ASSERT_TRUE(frame);
    Rect2 box = t.contentBounds();
    Rect2 allowed{box.x + c.inkFrom * box.w, box.y, (c.inkTo - c.inkFrom) * box.w, box.h};
    InkCount ink = inkAround(h, *frame, allowed, 0);
    InkCount all = inkAround(h, *frame, box, 0);
    EXPECT_GT(ink.inside, 50) << static_cast<int>(c.align);
    EXPECT_EQ(ink.inside, all.inside) << static_cast<int>(c.align);
  }
}

TEST_F(TextRender, ChangedTextAndColourAreDrawnAnew) {
  auto& t = stage.add<Text>(display.fonts(), "I", Font::systemBold(), 30);
  t.setPosition(160, 200);
  display.render();
  auto frame = display.readPixels();
  int before = inkAround(h, *frame, t.contentBounds(), 0).inside;
  t.setText("WWWW");
  EXPECT_TRUE(display.renderIfDirty());
  frame = display.readPixels();
  EXPECT_GT(inkAround(h, *frame, t.contentBounds(), 0).inside, 3 * before);
  t.setFill(Color::rgb8(255, 0, 0));
  frame = (display.render(), display.readPixels());
  EXPECT_EQ(inkAround(h, *frame, t.contentBounds(), 0).inside, 0);  // red is not dark in red
}

// A name of a megabyte, centred on the screen on one line as a tile's is: laid out from its first
// few thousand bytes, drawn from a texture no wider than about what shows, its middle on screen.
TEST_F(TextRender, AHugeNameCostsWhatShowsOfIt) {
  std::string huge;
  while (huge.size() < (1u << 20)) huge += "MW\u00e9 ";  // a two-byte character in each run
  auto& name = stage.add<Text>(display.fonts(), huge, Font::system(), 22);
  name.setPosition(160, 240);
  name.setFill(colors::black);
  EXPECT_EQ(name.text().size(), huge.size());
  // The bound falls inside the two-byte character of a run: the cut is made before it.
  ASSERT_EQ(SdlFonts::kMaxLaidOutBytes % 5, 3u);
  const std::string first = huge.substr(0, SdlFonts::kMaxLaidOutBytes - 1);
  auto& short_ = stage.add<Text>(display.fonts(), first, Font::system(), 22);
  EXPECT_FLOAT_EQ(name.width(), short_.width()) << "laid out from the same first bytes";
  short_.setVisible(false);
  const Rect2 shows{0, 230, 320, 20};
  EXPECT_GT(drawnInk(shows, 0).inside, 100);
  auto* entry = static_cast<TextEntry*>(name.rendererData.get());
  ASSERT_TRUE(entry && entry->texture);
  EXPECT_LE(entry->width, 3 * display.metrics().pixelWidth + 200);
  EXPECT_LE(display.heldPixelBytes(), size_t{16} << 20);
  // Moved along by half a screen: drawn from a span that covers it, and still inked.
  name.setX(0);
  EXPECT_GT(drawnInk(shows, 0).inside, 100);
}

TEST(TextMeasure, MatchesThePixelSizeAtEveryScale) {
  // The same text measures about the same in content units whatever the scale.
  HeadlessDisplay small(320, 480), large(1080, 2340);
  TextSize a = small.display.fonts().measure(Font::system(), 14, "Battle royale", 0);
  TextSize b = large.display.fonts().measure(Font::system(), 14, "Battle royale", 0);
  EXPECT_NEAR(a.w, b.w, 0.06f * b.w);
  EXPECT_NEAR(a.h, b.h, 0.1f * b.h);
  EXPECT_GT(a.h, 14);
}

TEST(TextMeasure, MissingFontFileIsAClearError) {
  HeadlessDisplay h(320, 480);
  try {
    h.display.fonts().measure(Font::fromFile("/nonexistent/font.ttf"), 12, "x", 0);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/font.ttf"), std::string::npos);
  }
}

}  // namespace
}  // namespace drn::test

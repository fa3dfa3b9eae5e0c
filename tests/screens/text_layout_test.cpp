// Texts break at the same words on every screen: the layout is in content units, and only the
// rasterisation follows the pixel size. Where a box is a share of the visible width (the title,
// the settings texts), a wider visible area (1536 x 2048: 360 units) gives it its own breaks;
// the consent paragraphs' box is the content width less 20 everywhere. No text overlaps a control.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/text/sdl_fonts.h"
#include "tests/screens/screens_fixture.h"
#include "tests/support/display_fixture.h"

namespace drn {
namespace {

using test::TestApp;
using Lines = std::vector<std::string>;

// The named object of the scene in front: the overlay's, else the current scene's.
DisplayObject* inFront(TestApp& t, const std::string& name) {
  Scene* scene = t.p().scenes.overlay() ? t.p().scenes.overlay() : t.p().scenes.current();
  return scene ? test::findNamed(scene->view(), name) : nullptr;
}

Lines linesOf(TestApp& t, const std::string& name) {
  auto* text = dynamic_cast<Text*>(inFront(t, name));
  EXPECT_NE(text, nullptr) << name;
  if (!text) return {};
  auto& fonts = dynamic_cast<SdlFonts&>(t.p().display.fonts());
  const std::string laidOut = SdlFonts::laidOut(text->text());
  const auto layout = fonts.layout(text->font(), text->fontSize(), laidOut, text->wrapWidth());
  Lines lines;
  for (const TextLine& line : layout.lines)
    lines.push_back(laidOut.substr(line.begin, line.end - line.begin));
  EXPECT_FLOAT_EQ(text->height(), layout.height) << name << ": the box holds its lines";
  return lines;
}

// Where the lines of a text show: each line where its alignment puts it in the text's box.
Rect2 inkOf(TestApp& t, Text& text) {
  auto& fonts = dynamic_cast<SdlFonts&>(t.p().display.fonts());
  const auto layout =
      fonts.layout(text.font(), text.fontSize(), SdlFonts::laidOut(text.text()), text.wrapWidth());
  const Rect2 box = text.contentBounds();
  const float share = text.align() == Align::Center ? 0.5f : text.align() == Align::Right ? 1 : 0;
  float left = box.x + box.w, right = box.x;
  for (const TextLine& line : layout.lines) {
    left = std::min(left, box.x + (box.w - line.width) * share);
    right = std::max(right, box.x + (box.w - line.width) * share + line.width);
  }
  return {left, box.y, right - left, box.h};
}

// Whether the first's ink (or bounds, for a control) meets the second's bounds.
bool overlap(TestApp& t, const std::string& a, const std::string& b) {
  DisplayObject *first = inFront(t, a), *second = inFront(t, b);
  EXPECT_TRUE(first && second) << a << ", " << b;
  if (!first || !second) return false;
  auto* text = dynamic_cast<Text*>(first);
  const Rect2 p = text ? inkOf(t, *text) : first->contentBounds(), q = second->contentBounds();
  return p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h;
}

struct Screen {
  int w, h;
  float visibleWidth;
};

TEST(TextLayout, TextsBreakAtTheSameWordsOnEveryScreenAndClearTheControls) {
  const Screen screens[] = {
      {1080, 2340, 320}, {540, 1170, 320}, {646, 1400, 320}, {720, 1560, 320}, {1536, 2048, 360}};
  const char* consentTexts[] = {"title", "paragraph1", "paragraph2", "paragraph3"};
  const char* settingsTexts[] = {"gdprText", "legalNotice", "languageLine"};
  std::map<float, std::map<std::string, Lines>> byWidth;  // visible width -> text -> lines
  for (const Screen& s : screens) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    TestApp t({.pixelWidth = s.w, .pixelHeight = s.h, .storedConsent = std::nullopt});
    t.start();
    t.advance(20);
    ASSERT_EQ(t.p().scenes.currentName(), "gdpr");
    std::map<std::string, Lines> lines;
    for (const char* name : consentTexts) lines[std::string("consent ") + name] = linesOf(t, name);
    for (const char* control : {"learnMore", "agree", "decline"})
      for (const char* name : consentTexts)
        EXPECT_FALSE(overlap(t, name, control)) << name << " over " << control;

    ASSERT_TRUE(test::tapNamed(t, "agree"));
    t.advance(3100);
    ASSERT_EQ(t.p().scenes.currentName(), "mainStore");
    ASSERT_FLOAT_EQ(t.state().common.fullw, s.visibleWidth);
    lines["header title"] = linesOf(t, "title");
    EXPECT_FALSE(overlap(t, "title", "settingsButton"));
    EXPECT_FALSE(overlap(t, "title", "appIcon"));

    ASSERT_TRUE(test::tapNamed(t, "settingsButton"));
    test::settle(t);
    ASSERT_EQ(test::overlayName(t), "options");
    for (const char* name : settingsTexts)
      lines[std::string("settings ") + name] = linesOf(t, name);
    for (const char* control : {"onOffSwitchGDPR", "privacyButton", "fanPolicyButton"})
      for (const char* name : settingsTexts)
        EXPECT_FALSE(overlap(t, name, control)) << name << " over " << control;

    auto [known, first] = byWidth.try_emplace(s.visibleWidth, lines);
    if (!first) {
      for (const auto& [name, expected] : known->second) EXPECT_EQ(lines[name], expected) << name;
    }
    // The consent paragraphs' box does not follow the visible width.
    for (const char* name : consentTexts) {
      const std::string key = std::string("consent ") + name;
      EXPECT_EQ(lines[key], byWidth.begin()->second[key]) << key;
    }
  }
  // The title takes two lines in its 192 units; the wider screen's box, which stops at the
  // settings button, holds it on one line.
  EXPECT_EQ(byWidth[320]["header title"], (Lines{"BATTLE ROYALE", "DASHBOARD"}));
  EXPECT_EQ(byWidth[360]["header title"], (Lines{"BATTLE ROYALE DASHBOARD"}));
  // The consent text takes two lines (at 540 x 1170 its third line ran into the switch).
  EXPECT_EQ(byWidth[320]["settings gdprText"].size(), 2u);
}

}  // namespace
}  // namespace drn

/*
 * Drives buttons and switches with simulated touches and checks their callbacks and their looks. A
 * test adds a widget to the display's stage, sends began, moved, ended or cancelled through the
 * shared input in stage coordinates, and reads the widget's state straight after each call. Looks
 * are read from the children by index: shape then label, resting picture then pressed picture,
 * track then thumb. Colours are compared with those of the theme, whose style has to be set before
 * the widget is made.
 */
#include "platform/widget/widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/input/input.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"
#include "tests/support/display_fixture.h"

namespace drn {
namespace {

// Widgets on a headless display of a 1080 x 2340 phone (scale 3.375: the "@2x" pictures).
class WidgetTest : public ::testing::Test {
 protected:
  ManualClock clock;
  EventLoop loop{clock};
  Display display{loop, DisplayOptions{.headless = true,
                                       .pixelWidth = 1080,
                                       .pixelHeight = 2340,
                                       .title = "widgets",
                                       .resourcesDir = DRN_RESOURCES_DIR,
                                       .decodeThreads = 1,
                                       .content = test::engineTestContent()}};
  // The display owns the stage, so this reference and the input built on it come after the
  // display.
  Stage& stage = display.stage();
  Input input{stage};
  Theme theme;

  // A zero width selects the whole default box, so a height or label given without a width is
  // overwritten. With a width set, the spec is used as it stands.
  Button& shapeButton(ShapeButtonSpec desc = {}) {
    if (desc.width == 0) {
      desc.width = 80;
      desc.height = 20;
      desc.label = "Learn more";
    }
    auto& b = stage.add<Button>(display, input, theme, desc);
    b.setPosition(100, 100);  // the centre: the box spans 60..140 x 90..110
    return b;
  }
};

TEST_F(WidgetTest, ButtonReleasesOnlyWhenATouchThatBeganOnItEndsInsideIt) {
  struct Step {
    char phase;  // b(egan) m(oved) e(nded) c(ancelled)
    float x, y;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int presses, releases;
  };
  // The edge case touches the corner (60, 110) of the box, so the border counts as inside. Sliding
  // out to x = 200 does not lose the touch: ending at x = 120 still releases. A touch begun at
  // (10, 10) never belongs to the button, even when it ends on its centre.
  const std::vector<Case> cases = {
      {"tap", {{'b', 100, 100}, {'e', 100, 100}}, 1, 1},
      {"tap on the edge", {{'b', 60, 110}, {'e', 60, 110}}, 1, 1},
      {"released outside", {{'b', 100, 100}, {'m', 200, 200}, {'e', 200, 200}}, 1, 0},
      {"slides out and back", {{'b', 100, 100}, {'m', 200, 100}, {'e', 120, 100}}, 1, 1},
      {"cancelled", {{'b', 100, 100}, {'c', 100, 100}}, 1, 0},
      {"began elsewhere", {{'b', 10, 10}, {'m', 100, 100}, {'e', 100, 100}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with a fresh button, since one left from the case before would lie at the
    // same place and could take the touch.
    stage.removeAllChildren();
    auto& b = shapeButton();
    int presses = 0, releases = 0;
    b.onPress = [&](const ButtonEvent& e) {
      EXPECT_EQ(e.phase, "began");
      ++presses;
    };
    b.onRelease = [&](const ButtonEvent& e) {
      EXPECT_EQ(e.phase, "ended");
      ++releases;
    };
    for (const Step& s : c.steps) {
      if (s.phase == 'b') input.began(s.x, s.y);
      if (s.phase == 'm') input.moved(s.x, s.y);
      if (s.phase == 'e') input.ended(s.x, s.y);
      if (s.phase == 'c') input.cancelled();
    }
    EXPECT_EQ(releases, c.releases);
    EXPECT_EQ(presses, c.presses);
    EXPECT_FALSE(b.pressed()) << "rest look after the touch";
  }
}

TEST_F(WidgetTest, ShapeButtonShowsItsPressedLookOnlyWhileTheTouchIsInside) {
  ShapeButtonSpec desc;
  desc.width = 120;
  desc.height = 40;
  desc.label = "YES";
  desc.labelColor = colors::white;
  desc.labelColorOver = colors::black;
  desc.fill = Color::rgb8(255, 51, 51);
  desc.fillOver = colors::white;
  auto& b = shapeButton(desc);
  ASSERT_EQ(b.numChildren(), 2u);
  DisplayObject& shape = *b.children()[0];
  DisplayObject& label = *b.children()[1];
  // Centred on (100, 100), a 120 x 40 box has its left edge at 100 - 60 = 40 and its top at 100 -
  // 20 = 80.
  Rect2 box = b.contentBounds();
  EXPECT_FLOAT_EQ(box.x, 40);
  EXPECT_FLOAT_EQ(box.y, 80);
  Rect2 text = label.contentBounds();
  EXPECT_NEAR(text.x + text.w / 2, 100, 0.01f) << "label centred";
  EXPECT_NEAR(text.y + text.h / 2, 100, 0.01f);

  input.began(100, 100);
  EXPECT_TRUE(b.pressed());
  EXPECT_EQ(shape.fill(), colors::white);
  EXPECT_EQ(label.fill(), colors::black);
  // The touch is still held here, so the way back in restores the pressed look without a new
  // began.
  input.moved(300, 300);
  EXPECT_FALSE(b.pressed());
  EXPECT_EQ(shape.fill(), Color::rgb8(255, 51, 51));
  EXPECT_EQ(label.fill(), colors::white);
  input.moved(100, 100);
  EXPECT_TRUE(b.pressed());
  input.ended(100, 100);
  EXPECT_FALSE(b.pressed());
}

TEST_F(WidgetTest, ShapeButtonWithoutAFillTakesTheStyleInForceWhenMade) {
  auto& light = shapeButton();
  theme.setStyle(WidgetStyle::AndroidDark);
  auto& dark = shapeButton();
  EXPECT_EQ(light.children()[0]->fill(), Theme().look().buttonFill);
  EXPECT_EQ(dark.children()[0]->fill(), theme.look().buttonFill);
  // Guards the two checks above: if both styles had the same fill, they would pass even for a
  // button that ignored the theme.
  EXPECT_NE(theme.look().buttonFill, Theme().look().buttonFill);
}

TEST_F(WidgetTest, PictureButtonShowsItsOverPictureOnlyWhilePressed) {
  PictureButtonSpec desc{"assets/images/x.png", "assets/images/xO.png", 28, 28};
  auto& b = stage.add<Button>(display, input, theme, desc);
  b.setPosition(50, 50);
  ASSERT_EQ(b.numChildren(), 2u);
  auto* rest = dynamic_cast<Image*>(b.children()[0].get());
  auto* over = dynamic_cast<Image*>(b.children()[1].get());
  ASSERT_TRUE(rest && over);
  EXPECT_EQ(rest->path(), display.resourcePath("assets/images/x.png"));
  EXPECT_NE(rest->path().find("x@2x.png"), std::string::npos) << rest->path();
  EXPECT_NE(over->path().find("xO@2x.png"), std::string::npos) << over->path();
  EXPECT_TRUE(rest->visible());
  EXPECT_FALSE(over->visible());

  int releases = 0;
  b.onRelease = [&](const ButtonEvent&) { ++releases; };
  // The 28-unit picture centred on (50, 50) spans 36..64 on both axes, so (40, 40) is inside. Both
  // pictures stay children throughout and only their visibility is swapped.
  input.began(40, 40);
  EXPECT_FALSE(rest->visible());
  EXPECT_TRUE(over->visible());
  input.ended(40, 40);
  EXPECT_TRUE(rest->visible());
  EXPECT_FALSE(over->visible());
  EXPECT_EQ(releases, 1);
}

TEST_F(WidgetTest, ButtonRemovedByItsOwnReleaseHandlerIsSafe) {
  auto& b = shapeButton();
  // The button leaves the stage while its own release is still being delivered. collect() runs
  // only after ended() has returned.
  b.onRelease = [&](const ButtonEvent&) { b.removeSelf(); };
  input.began(100, 100);
  input.ended(100, 100);
  stage.collect();
  EXPECT_EQ(stage.numChildren(), 0u);
}

TEST_F(WidgetTest, SwitchPressHandlerSeesTheStateBeforeThePress) {
  theme.setStyle(WidgetStyle::AndroidDark);
  auto& s = stage.add<Switch>(display, input, theme, "onOffSwitchGDPR", true);
  s.setPosition(70, 190);
  EXPECT_EQ(s.id(), "onOffSwitchGDPR");
  std::vector<bool> seen;
  s.onPress = [&](Switch& sw) { seen.push_back(sw.isOn()); };
  const Color onTrack = s.children()[0]->fill();
  EXPECT_EQ(onTrack, theme.look().switchTrackOn);

  // The handler runs before the flip, so this press records true and the next one false. Dragging
  // away and ending elsewhere neither undoes the flip nor adds an entry to the list.
  input.began(70, 190);
  EXPECT_FALSE(s.isOn()) << "flips when the press begins";
  EXPECT_EQ(s.children()[0]->fill(), theme.look().switchTrackOff);
  input.moved(300, 400);
  input.ended(300, 400);
  EXPECT_FALSE(s.isOn()) << "nothing more on the rest of the touch";

  input.began(70, 190);
  input.ended(70, 190);
  EXPECT_TRUE(s.isOn());
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(WidgetTest, SwitchThumbSitsAtTheEndOfItsState) {
  auto& s = stage.add<Switch>(display, input, theme, "s", false);
  s.setPosition(100, 100);
  DisplayObject& thumb = *s.children()[1];
  // Kept as a number before the state changes, because the same thumb is measured again
  // afterwards.
  const float offX = thumb.contentBounds().x;
  s.setState(true);
  EXPECT_GT(thumb.contentBounds().x, offX);
  EXPECT_EQ(s.children()[0]->fill(), Theme().look().switchTrackOn) << "default style: blue";
}

}  // namespace
}  // namespace drn

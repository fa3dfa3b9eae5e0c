#include "screens/dashboard_header.h"

#include <algorithm>

#include "platform/display/display.h"
#include "platform/widget/widgets.h"
#include "screens/brand.h"

namespace drn {
namespace {

constexpr Color kStatusStrip = Color::rgb8(30, 112, 150);
constexpr Color kSeparator = Color::rgb8(32, 149, 242);
constexpr float kBandHeight = 50;
constexpr float kIconSize = 47;
constexpr float kIconCentreX = 30;
constexpr float kSettingsSize = 30;
constexpr float kSettingsFromTitle = 218;  // the button's centre from the title box's left edge

Text& topLeftText(Group& view, Fonts& fonts, const std::string& text, Font font, float size,
                  float left, float top, float wrap = 0, Align align = Align::Left) {
  auto& t = view.add<Text>(fonts, text, std::move(font), size, wrap, align);
  t.setAnchor(0, 0);
  t.setPosition(left, top);
  t.setFill(colors::black);
  return t;
}

}  // namespace

void buildHeader(AppContext& ctx, Group& view, std::function<void()> onSettings) {
  Display& display = ctx.p.display;
  Fonts& fonts = display.fonts();
  const ScreenMetrics& m = display.metrics();
  const Common& c = ctx.s.common;
  const Font font = brand::font(display);

  // With a top inset the strip shows under the status bar; without one it sits just above the
  // visible area, out of sight.
  const float statusBar = m.statusBarHeight;
  const float stripTop = m.safeAreaTop != 0 ? m.originY : m.originY - statusBar;
  auto& strip = view.add<Rectangle>(c.fullw, statusBar);
  strip.setAnchor(0.5f, 0);
  strip.setPosition(c.centerX, stripTop);
  strip.setFill(kStatusStrip);
  strip.name = "statusBarStrip";

  const float bandTop = stripTop + statusBar;
  auto& band = view.add<Rectangle>(c.fullw, kBandHeight);
  band.setAnchor(0.5f, 0);
  band.setPosition(c.centerX, bandTop);
  band.setFill(brand::blue);
  band.name = "headerBand";

  const float iconTop = bandTop + 2;
  auto& icon =
      view.add<Image>(display.resourcePath("assets/images/plagueIcon.png"), kIconSize, kIconSize);
  icon.setAnchor(0.5f, 0);
  icon.setPosition(kIconCentreX, iconTop);
  icon.name = "appIcon";

  const float titleLeft = icon.rightEdge() + 10;
  const float titleTop = iconTop + 5;

  auto& settings = view.add<Button>(
      display, ctx.p.input, ctx.p.theme,
      PictureButtonSpec{"assets/images/Options.png", "assets/images/OptionsOver.png", kSettingsSize,
                        kSettingsSize});
  settings.setPosition(titleLeft + kSettingsFromTitle, titleTop + 4 + kSettingsSize / 2);
  settings.name = "settingsButton";
  settings.onRelease = [onSettings = std::move(onSettings)](const ButtonEvent&) {
    if (onSettings) onSettings();
  };

  // The box is 0.6 of the visible width, but never reaches under the settings button: on a
  // screen wider than the content (360 units at 1536 x 2048) the wider box would put the title
  // on one line across the button.
  const float titleWidth = std::min(0.6f * c.fullw, kSettingsFromTitle - kSettingsSize / 2);
  auto& title = topLeftText(view, fonts, "BATTLE ROYALE DASHBOARD", font, 16, titleLeft, titleTop,
                            titleWidth, Align::Center);
  title.name = "title";

  auto& label = topLeftText(view, fonts, "New items arriving in:", font, 16, 5, iconTop + 47);
  label.name = "countdownLabel";

  auto& timer = topLeftText(view, fonts, "00:00", font, 18, label.rightEdge() + 22, label.top());
  timer.name = "timerTextNums";
  ctx.s.timerTextNums = timer.handle<Text>();

  const float separatorY = timer.bottomEdge() + c.fullh - kListShortfall;
  auto& separator = view.add<Line>(Point{0, separatorY}, Point{c.fullw, separatorY}, 4);
  separator.setFill(kSeparator);
  separator.name = "separator";
}

}  // namespace drn

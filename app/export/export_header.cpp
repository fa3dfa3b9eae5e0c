#include "app/export/export_header.h"

#include <cstdio>
#include <ctime>

#include "platform/display/display.h"
#include "screens/brand.h"
#include "screens/countdown.h"

namespace drn {
namespace {

constexpr float kBandHeight = 50;
constexpr float kIconSize = 47;
constexpr float kIconCentreX = 30;

Text& topLeftText(Group& view, Display& display, const std::string& text, float size, float left,
                  float top, Color fill) {
  auto& t = view.add<Text>(display.fonts(), text, brand::font(display), size);
  t.setAnchor(0, 0);
  t.setPosition(left, top);
  t.setFill(fill);
  return t;
}

}  // namespace

std::string shopDateText(int64_t epochMs) {
  const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d UTC", &utc);
  return buf;
}

void buildExportHeader(AppContext& ctx, Group& view, float width, int64_t shopEpochMs) {
  Display& display = ctx.p.display;

  auto& band = view.add<Rectangle>(width, kBandHeight);
  band.setAnchor(0, 0);
  band.setPosition(0, 0);
  band.setFill(brand::blue);
  band.name = "headerBand";

  auto& icon =
      view.add<Image>(display.resourcePath("assets/images/plagueIcon.png"), kIconSize, kIconSize);
  icon.setAnchor(0.5f, 0);
  icon.setPosition(kIconCentreX, 2);
  icon.name = "appIcon";

  const float textLeft = icon.rightEdge() + 10;
  auto& title =
      topLeftText(view, display, "BATTLE ROYALE DASHBOARD", 16, textLeft, 7, colors::black);
  title.name = "title";
  auto& date = topLeftText(view, display, shopDateText(shopEpochMs), 14, textLeft,
                           title.bottomEdge() + 2, colors::white);
  date.name = "shopDate";

  auto& label =
      topLeftText(view, display, "New items arriving in:", 16, 5, kBandHeight + 4, colors::black);
  label.name = "countdownLabel";
  auto& timer = topLeftText(view, display, countdownText(timeLeftAt(shopEpochMs)), 18,
                            label.rightEdge() + 22, label.top(), colors::black);
  timer.name = "timerTextNums";
}

}  // namespace drn

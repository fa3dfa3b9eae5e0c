/*
 * Draws the header and footer of an exported picture as display objects inside a given group.
 * Sizes and offsets are written for a scale of 1 and multiplied by the heading's scale, while the
 * countdown line may shrink further to fit. The date, the time left and the "as of" time all come
 * from the one shopEpochMs, so they agree however long the export takes.
 */
#include "app/export/export_header.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/export/export_layout.h"
#include "context/config.h"
#include "platform/display/display.h"
#include "platform/text/fonts.h"
#include "screens/brand.h"
#include "screens/countdown.h"
#include "screens/legal_notice.h"

namespace drn {
namespace {

// At a scale of 1, in units.
constexpr float kBandHeight = 50;
constexpr float kIconSize = 47;
constexpr float kIconCentreX = 30;
constexpr float kFooterTextSize = 8;

// Milliseconds are cut to whole seconds. The result of a format has to fit in the 48 bytes with
// its closing null; "2025-12-23 UTC" takes 15.
std::string utcText(int64_t epochMs, const char* format) {
  const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buf[48];
  std::strftime(buf, sizeof buf, format, &utc);
  return buf;
}

// The top-left anchor makes later positions mean the text's top-left corner, which the
// edge-to-edge placing below relies on.
Text& placedText(Group& view, Display& display, const std::string& text, Font font, float size,
                 float wrapWidth, Color fill) {
  auto& t = view.add<Text>(display.fonts(), text, font, size, wrapWidth);
  t.setAnchor(0, 0);
  t.setFill(fill);
  return t;
}

}  // namespace

std::string shopDateText(int64_t epochMs) {
  return utcText(epochMs, "%Y-%m-%d UTC");
}

std::string takenAtText(int64_t epochMs) {
  return utcText(epochMs, "as of %H:%M UTC");
}

// The index counts from 0 and the text from 1: picture 1 of 3 gives "2 of 3".
std::string pictureOfText(int picture, int pictures) {
  if (pictures <= 1) return {};
  return std::to_string(picture + 1) + " of " + std::to_string(pictures);
}

void buildExportHeader(AppContext& ctx, Group& view, const ExportHeading& h) {
  Display& display = ctx.p.display;
  const Font font = brand::font(display);
  const float k = h.scale;

  auto& band = view.add<Rectangle>(h.width, kBandHeight * k);
  band.setAnchor(0, 0);
  band.setPosition(0, 0);
  band.setFill(brand::blue);
  band.name = "headerBand";

  auto& icon = view.add<Image>(display.resourcePath("assets/images/plagueIcon.png"), kIconSize * k,
                               kIconSize * k);
  icon.setAnchor(0.5f, 0);
  icon.setPosition(kIconCentreX * k, 2 * k);
  icon.name = "appIcon";

  // At a scale of 1 the icon spans 47 units around 30, so it ends at 53.5 and the text starts at
  // 63.5.
  const float textLeft = icon.rightEdge() + 10 * k;
  auto& title =
      placedText(view, display, "BATTLE ROYALE DASHBOARD", font, 16 * k, 0, colors::black);
  title.setPosition(textLeft, 7 * k);
  title.name = "title";
  auto& date =
      placedText(view, display, shopDateText(h.shopEpochMs), font, 14 * k, 0, colors::white);
  date.setPosition(textLeft, title.bottomEdge() + 2 * k);
  date.name = "shopDate";

  if (const std::string of = pictureOfText(h.picture, h.pictures); !of.empty()) {
    auto& part = placedText(view, display, of, font, 16 * k, 0, colors::white);
    // Anchored at its right edge and middle, so the text grows leftwards from 10 scaled units
    // inside the picture and stays centred in the band.
    part.setAnchor(1, 0.5f);
    part.setPosition(h.width - 10 * k, kBandHeight * k / 2);
    part.name = "pictureOf";
  }

  // The countdown's line, shrunk as a whole where a narrow picture has no room for it.
  const std::string left = countdownText(timeLeftAt(h.shopEpochMs)),
                    at = takenAtText(h.shopEpochMs);
  // The line's width at a scale of 1. The font sizes 16, 18 and 14 and the gaps 22 and 12 must
  // match those used to place the three texts below, or the fit is computed for a different line.
  Fonts& fonts = display.fonts();
  const float natural = fonts.measure(font, 16, "New items arriving in:", 0).w + 22 +
                        fonts.measure(font, 18, left, 0).w + 12 + fonts.measure(font, 14, at, 0).w;
  // The room is the unscaled width less 15: 5 before the label and 10 after the last text. For one
  // column, 330 units wide at a scale of 1, that is 315; a natural width of 420 would give a
  // factor of 0.75. The cap of 1 keeps a short line from being enlarged.
  const float line = k * std::min(1.0f, (h.width / k - 15) / natural);
  auto& label =
      placedText(view, display, "New items arriving in:", font, 16 * line, 0, colors::black);
  label.setPosition(5 * k, (kBandHeight + 4) * k);
  label.name = "countdownLabel";
  auto& timer = placedText(view, display, left, font, 18 * line, 0, colors::black);
  timer.setPosition(label.rightEdge() + 22 * line, label.top());
  timer.name = "timerTextNums";
  auto& taken = placedText(view, display, at, font, 14 * line, 0, colors::black);
  taken.setPosition(timer.rightEdge() + 12 * line, label.top() + 2 * line);
  taken.name = "takenAt";
}

void buildExportFooter(AppContext& ctx, Group& view, const ExportHeading& h, float top) {
  Display& display = ctx.p.display;
  // Only the 3 grows with the scale; the margin stays fixed, as it does in the layout. At a scale
  // of 1 the inset is 8, which leaves 314 units for the notice in a picture 330 wide.
  const float k = h.scale, inset = ExportLayout::kMargin + 3 * k;
  const float wrap = h.width - 2 * inset;
  auto& notice = placedText(view, display, kLegalNotice, Font::system(), kFooterTextSize * k, wrap,
                            colors::black);
  notice.setPosition(inset, top + 2 * k);
  notice.name = "legalNotice";
  auto& version = placedText(view, display, std::string(config::appName) + " " + config::appVersion,
                             Font::system(), kFooterTextSize * k, 0, colors::black);
  // Placed by its bottom-right corner, 2 scaled units above the footer's end, while the notice
  // runs down from the top.
  version.setAnchor(1, 1);
  version.setPosition(h.width - inset, top + ExportLayout::kFooterHeight * k - 2 * k);
  version.name = "appVersion";
}

}  // namespace drn

/*
 * Builds the demo network's two views, a banner and a full-screen panel, each a filled rectangle
 * with a label centred on it. Both are placed from the screen metrics, origin included, and added
 * to the caller's group, rectangle first so that the label lies over it.
 */
#include "platform/ads/demo_ad_views.h"

#include "platform/display/display_object.h"
#include "platform/display/metrics.h"
#include "platform/input/touch.h"
#include "platform/text/fonts.h"

namespace drn {

namespace {
constexpr float kBannerWidth = 320, kBannerHeight = 50;
constexpr Color kBannerFill = Color::rgb8(64, 64, 64);
constexpr Color kInterstitialFill = Color::rgb8(24, 24, 32);
}  // namespace

void placeDemoBanner(Group& into, Fonts& fonts, const ScreenMetrics& metrics, bool atTop) {
  float cx = metrics.originX + metrics.fullw / 2;
  // Positions are centres, so half the height keeps the banner inside the edge: with originY 0 and
  // fullh 480, the bottom banner's centre is at 455.
  float cy = atTop ? metrics.originY + kBannerHeight / 2
                   : metrics.originY + metrics.fullh - kBannerHeight / 2;
  auto& banner = into.add<Rectangle>(kBannerWidth, kBannerHeight);
  banner.name = "demoBanner";
  banner.setFill(kBannerFill);
  banner.setPosition(cx, cy);
  banner.onTouch = [](const TouchEvent&) { return true; };
  auto& label = into.add<Text>(fonts, "Demo ad", Font::system(), 14);
  label.name = "demoBannerLabel";
  label.setFill(colors::white);
  label.setPosition(cx, cy);
}

void placeDemoInterstitial(Group& into, Fonts& fonts, const ScreenMetrics& metrics,
                           std::function<void()> onClose) {
  float cx = metrics.originX + metrics.fullw / 2;
  float cy = metrics.originY + metrics.fullh / 2;
  auto& panel = into.add<Rectangle>(metrics.fullw, metrics.fullh);
  panel.name = "demoInterstitial";
  panel.setFill(kInterstitialFill);
  panel.setPosition(cx, cy);
  panel.onTouch = [onClose = std::move(onClose)](const TouchEvent& e) {
    // Closes only when the touch ends inside the panel. `onClose` is called unchecked, so it must
    // hold a function.
    if (e.phase == TouchPhase::Ended && e.target->contentBounds().contains({e.x, e.y})) onClose();
    return true;
  };
  // Taking 40 off the width leaves 20 on either side.
  auto& label = into.add<Text>(fonts, "Demo interstitial - tap to close", Font::system(), 16,
                               metrics.fullw - 40, Align::Center);
  label.name = "demoInterstitialLabel";
  label.setFill(colors::white);
  label.setPosition(cx, cy);
}

}  // namespace drn

/*
 * Starts the ad SDK, asks for the banner and paces interstitials by a count kept in
 * ctx.s.adTrigger. Opening an item raises the count and closing it only reads it, so the opening
 * has to be counted first.
 */
#include "ads/ads_policy.h"

#include "platform/ads/ads_sdk.h"
#include "platform/native/native.h"

namespace drn {

std::vector<std::string> adListenerLines(const AdEvent& event) {
  if (event.phase != "failed") return {};
  return {event.type, event.isError ? "true" : "false", event.response};
}

void startAds(AppContext& ctx) {
  Native& native = ctx.p.native;
  ctx.p.ads.init(
      [&native](const AdEvent& event) {
        for (const auto& line : adListenerLines(event)) native.print(line);
      },
      AdInit{ctx.s.settings.adKey, ctx.s.hasUserConsent, false});
}

void requestBottomBanner(AppContext& ctx) { ctx.p.ads.showBanner("bottom"); }

void countItemOverlayOpening(AppContext& ctx) { ++ctx.s.adTrigger; }

// Counts 1, 6, 12 and 18 qualify. Since 0 % 6 is also 0, n > 0 is what keeps an uncounted opening
// out.
bool itemClosingQualifies(int n) { return n == 1 || (n > 0 && n % 6 == 0); }

void itemOverlayClosing(AppContext& ctx) {
  if (itemClosingQualifies(ctx.s.adTrigger) && ctx.p.ads.isInterstitialLoaded())
    ctx.p.ads.showInterstitial();
}

void settingsOverlayClosing(AppContext& ctx) {
  if (ctx.p.ads.isInterstitialLoaded()) ctx.p.ads.showInterstitial();
}

}  // namespace drn

#pragma once
// The app's whole advertising policy: when the SDK is started, when the banner is asked for and
// when an interstitial is shown.
#include <string>
#include <vector>

#include "context/app_context.h"

namespace drn {

struct AdEvent;

// Start-up scene: once per launch, with the consent flag of the launch, test mode off.
void startAds(AppContext& ctx);
// The will-hides of the consent screen and of the splash.
void requestBottomBanner(AppContext& ctx);
// The dashboard's open-item step, just before the item overlay opens.
void countItemOverlayOpening(AppContext& ctx);
// Whether the closing of the item overlay with count n may show an interstitial: the first and
// every sixth.
bool itemClosingQualifies(int n);
// Close button of the item overlay: the pacing rule, before the overlay starts to close.
void itemOverlayClosing(AppContext& ctx);
// Close button of the settings overlay: an interstitial whenever one is loaded.
void settingsOverlayClosing(AppContext& ctx);
// The listener given at initialisation: three log lines for a "failed" event, nothing otherwise.
std::vector<std::string> adListenerLines(const AdEvent& event);

}  // namespace drn

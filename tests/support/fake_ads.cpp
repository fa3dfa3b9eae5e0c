/*
 * Records each SDK call by name in one ordered list, beside a list or counter for its kind, and
 * keeps the listener given to init so that emit can pass events to it.
 */
#include "tests/support/fake_ads.h"

namespace drn {

void FakeAds::init(std::function<void(const AdEvent&)> listener, AdInit options) {
  calls.push_back("init");
  inits.push_back(std::move(options));
  listener_ = std::move(listener);
}

void FakeAds::showBanner(const std::string& yAlign) {
  calls.push_back("banner:" + yAlign);
  banners.push_back(yAlign);
}

bool FakeAds::isInterstitialLoaded() {
  calls.push_back("loaded?");
  ++loadedChecks;
  return loaded;
}

void FakeAds::showInterstitial() {
  calls.push_back("interstitial");
  ++interstitialsShown;
}

void FakeAds::emit(const AdEvent& e) {
  // An event emitted before init finds no listener and is dropped.
  if (listener_) listener_(e);
}

}  // namespace drn

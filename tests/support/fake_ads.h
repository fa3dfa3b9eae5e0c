#pragma once
// The advertising SDK for tests: it records every call, and the test sets whether an interstitial
// is loaded and emits the SDK's events itself.
#include <functional>
#include <string>
#include <vector>

#include "platform/ads/ads_sdk.h"

namespace drn {

class FakeAds final : public AdsSdk {
 public:
  void init(std::function<void(const AdEvent&)> listener, AdInit options) override;
  void showBanner(const std::string& yAlign) override;
  bool isInterstitialLoaded() override;
  void showInterstitial() override;
  void emit(const AdEvent& e);

  bool loaded = false;
  std::vector<AdInit> inits;
  std::vector<std::string> banners;
  int interstitialsShown = 0;
  int loadedChecks = 0;
  // Every call in order: "init", "banner:bottom", "loaded?", "interstitial".
  std::vector<std::string> calls;

 private:
  std::function<void(const AdEvent&)> listener_;
};

}  // namespace drn

#pragma once
// The advertising SDK as the app sees it: initialise, a bottom banner, interstitials. The desktop
// build is a demo network that sends nothing anywhere; tests hand the host a fake of their own.
#include <functional>
#include <memory>
#include <string>

namespace drn {

class Display;
class EventLoop;
class Input;

struct AdEvent {
  std::string phase;  // "init", "failed", ...
  std::string type;   // "banner", "interstitial", ...
  bool isError = false;
  std::string response;
};

struct AdInit {
  std::string appKey;
  bool hasUserConsent = false;
  bool testMode = false;
};

class AdsSdk {
 public:
  virtual ~AdsSdk() = default;
  virtual void init(std::function<void(const AdEvent&)> listener, AdInit options) = 0;
  virtual void showBanner(const std::string& yAlign) = 0;  // "bottom"
  virtual bool isInterstitialLoaded() = 0;
  virtual void showInterstitial() = 0;
};

// The desktop's demo network: a labelled banner at the bottom of the visible area, full-screen
// interstitials closed by a tap, an interstitial loaded a while after start and after each closes,
// "init" on start, "failed" for a key that is not 48 lowercase hexadecimal characters.
// It draws in its own layer, a group it adds to the stage when it is made: the host makes it after
// the scenes' layers and before Native, so ads sit above scenes and overlays and below alerts.
// Events reach the listener at the loop's next turn. Besides "init" and "failed" it reports
// "loaded" (interstitial), "displayed" (banner, interstitial) and "closed" (interstitial). A
// banner asked for before a successful start is shown at the start; with a refused key none is.
class DemoAds final : public AdsSdk {
 public:
  DemoAds(EventLoop& loop, Display& display, Input& input);
  ~DemoAds() override;
  void init(std::function<void(const AdEvent&)> listener, AdInit options) override;
  void showBanner(const std::string& yAlign) override;
  bool isInterstitialLoaded() override;
  void showInterstitial() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drn

#include "platform/ads/ads_sdk.h"
#include "platform/ads/app_key.h"
#include "platform/ads/demo_ad_views.h"
#include "platform/display/display.h"
#include "platform/runtime/event_loop.h"
#include "platform/runtime/lifetime.h"

namespace drn {

namespace {
// How long the demo network takes to "fetch" an interstitial, after start-up and after each one.
constexpr int64_t kInterstitialLoadMs = 3000;
}  // namespace

struct DemoAds::Impl {
  EventLoop& loop;
  Display& display;
  Handle<Group> layer;
  Handle<Group> banner, interstitial;
  std::function<void(const AdEvent&)> listener;
  bool started = false;
  std::string pendingBanner;  // a banner asked for before a successful start
  bool loaded = false;
  TimerId loadTimer = 0;
  // The load timer and the posted events: cancelled, or quiet, once this object is gone.
  Lifetime life;

  Impl(EventLoop& l, Display& d) : loop(l), display(d), life(l) {}

  // Events reach the listener at the loop's next turn, never inside the call that caused them.
  void post(AdEvent e) {
    loop.post(life.bind([this, e = std::move(e)] {
      if (!listener) return;
      auto l = listener;
      l(e);
    }));
  }

  void scheduleLoad() {
    if (loaded || loadTimer) return;
    loadTimer = life.setTimeout(kInterstitialLoadMs, [this] {
      loadTimer = 0;
      loaded = true;
      post({"loaded", "interstitial", false, {}});
    });
  }

  void showBanner(const std::string& yAlign) {
    if (banner || !layer) return;
    auto& group = layer->add<Group>();
    group.name = "demoBannerGroup";
    placeDemoBanner(group, display.fonts(), display.metrics(), yAlign == "top");
    banner = group.handle<Group>();
    post({"displayed", "banner", false, {}});
  }

  void closeInterstitial() {
    if (Group* g = interstitial.get()) g->removeSelf();
    interstitial.reset();
    post({"closed", "interstitial", false, {}});
    scheduleLoad();
  }
};

DemoAds::DemoAds(EventLoop& loop, Display& display, Input& /*input*/)
    : impl_(std::make_unique<Impl>(loop, display)) {
  auto& layer = display.stage().add<Group>();
  layer.name = "adsLayer";
  impl_->layer = layer.handle<Group>();
}

DemoAds::~DemoAds() {
  // The layer's handlers point at this object: take it off the stage with us.
  if (Group* layer = impl_->layer.get()) layer->detach();
}

void DemoAds::init(std::function<void(const AdEvent&)> listener, AdInit options) {
  impl_->listener = std::move(listener);
  if (!isValidAppKey(options.appKey)) {
    impl_->started = false;
    impl_->post({"failed", "sdk", true, "invalid application key"});
    return;
  }
  impl_->started = true;
  impl_->post({"init", "sdk", false, {}});
  impl_->scheduleLoad();
  if (!impl_->pendingBanner.empty()) {
    impl_->showBanner(impl_->pendingBanner);
    impl_->pendingBanner.clear();
  }
}

void DemoAds::showBanner(const std::string& yAlign) {
  // A request that comes before the network has started is kept and served at the start.
  if (!impl_->started) {
    impl_->pendingBanner = yAlign;
    return;
  }
  impl_->showBanner(yAlign);
}

bool DemoAds::isInterstitialLoaded() {
  return impl_->loaded;
}

void DemoAds::showInterstitial() {
  if (!impl_->loaded || impl_->interstitial || !impl_->layer) return;
  impl_->loaded = false;
  auto& group = impl_->layer->add<Group>();
  group.name = "demoInterstitialGroup";
  Impl* impl = impl_.get();
  placeDemoInterstitial(group, impl_->display.fonts(), impl_->display.metrics(),
                        [impl] { impl->closeInterstitial(); });
  impl_->interstitial = group.handle<Group>();
  impl_->post({"displayed", "interstitial", false, {}});
}

}  // namespace drn

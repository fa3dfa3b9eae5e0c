#include "app/start_up_scene.h"

#include "ads/ads_policy.h"
#include "consent/consent_store.h"
#include "platform/native/native.h"
#include "platform/scene/scene_manager.h"

namespace drn {
namespace {

class StartUpScene final : public NameDispatchScene {
 public:
  explicit StartUpScene(AppContext& ctx) : NameDispatchScene("mainOriginal"), ctx_(ctx) {
    method(SceneMethod::WillShow, [this](Scene&, const SceneEvent&) { willShow(); });
  }

 private:
  void willShow() {
    // The scroll container needs no preparation of its own here and measures no load time.
    ctx_.p.native.setIdleTimer(false);
    ctx_.s.gdprResult = readConsent(ctx_.p.prefs);
    ctx_.s.hasUserConsent = false;
    if (consentFlag(ctx_.s.gdprResult)) ctx_.s.hasUserConsent = true;
    startAds(ctx_);
    ctx_.p.scenes.gotoScene("backG", {.timeMs = 500});
  }

  AppContext& ctx_;
};

}  // namespace

std::unique_ptr<Scene> makeStartUpScene(AppContext& ctx) {
  return std::make_unique<StartUpScene>(ctx);
}

}  // namespace drn

/*
 * Shows the splash picture on a white stage and, after 2000 ms, moves to the scene mainStore. The
 * start-up scene leads here, and the bottom banner is requested as this scene begins to hide, not
 * while it is being shown.
 */
#include "ads/ads_policy.h"
#include "app/start_up_scene.h"
#include "context/config.h"
#include "platform/display/display.h"
#include "platform/runtime/lifetime.h"
#include "platform/scene/scene_manager.h"

namespace drn {
namespace {

// Direct handlers: the scene answers its events itself.
// The splash screen, registered under the scene name `backG`.
class SplashScene final : public Scene {
 public:
  explicit SplashScene(AppContext& ctx) : Scene("backG"), ctx_(ctx), life_(ctx.p.loop) {}

  void dispatch(Scene& scene, const SceneEvent& event) override {
    // Acts in the Will phase, so the picture is in the view before the scene appears; the other
    // phases are ignored.
    if (event.name == SceneEventName::Show && event.phase == ScenePhase::Will) {
      Display& display = ctx_.p.display;
      display.stage().setBackground(colors::white);
      auto& splash = scene.view().add<Image>(display.resourcePath("backG.png"), 360, 570);
      splash.setPosition(config::contentWidth / 2, config::contentHeight / 2);
      splash.name = "backG";
      // Counted from will-show; the 500 ms change to the store comes after it.
      life_.setTimeout(2000, [this] { ctx_.p.scenes.gotoScene("mainStore", {.timeMs = 500}); });
    } else if (event.name == SceneEventName::Hide && event.phase == ScenePhase::Will) {
      requestBottomBanner(ctx_);
    }
  }

 private:
  AppContext& ctx_;
  Lifetime life_;
};

}  // namespace

std::unique_ptr<Scene> makeSplashScene(AppContext& ctx) {
  return std::make_unique<SplashScene>(ctx);
}

}  // namespace drn

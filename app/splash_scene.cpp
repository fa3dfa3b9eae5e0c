#include "ads/ads_policy.h"
#include "app/config.h"
#include "app/start_up_scene.h"
#include "platform/display/display.h"
#include "platform/runtime/event_loop.h"
#include "platform/scene/scene_manager.h"

namespace drn {
namespace {

// Direct handlers: the scene answers its events itself.
class SplashScene final : public Scene {
 public:
  explicit SplashScene(AppContext& ctx) : Scene("backG"), ctx_(ctx) {}

  void dispatch(Scene& scene, const SceneEvent& event) override {
    if (event.name == "show" && event.phase == "will") {
      Display& display = ctx_.p.display;
      display.stage().setBackground(colors::white);
      auto& splash = scene.view().add<Image>(display.resourcePath("backG.png"), 360, 570);
      splash.setPosition(config::contentWidth / 2, config::contentHeight / 2);
      splash.name = "backG";
      ctx_.p.loop.setTimeout(2000,
                             [this] { ctx_.p.scenes.gotoScene("mainStore", {.timeMs = 500}); });
    } else if (event.name == "hide" && event.phase == "will") {
      requestBottomBanner(ctx_);
    }
  }

 private:
  AppContext& ctx_;
};

}  // namespace

std::unique_ptr<Scene> makeSplashScene(AppContext& ctx) {
  return std::make_unique<SplashScene>(ctx);
}

}  // namespace drn

#pragma once
// Base of the two overlays: direct handlers that build on create, forward show and hide by phase
// to willEnter / didEnter / willExit / didExit, and drop the close button on destroy.
#include "context/app_context.h"
#include "platform/display/handle.h"
#include "platform/scene/scene.h"
#include "platform/widget/widgets.h"
#include "screens/overlay_closing.h"

namespace drn {

class OverlayScene : public Scene {
 public:
  using Scene::Scene;

  void dispatch(Scene& scene, const SceneEvent& event) override {
    if (event.name == SceneEventName::Create) {
      create(scene, event);
    } else if (event.name == SceneEventName::Show) {
      event.phase == ScenePhase::Will ? willEnter(scene, event) : didEnter(scene, event);
    } else if (event.name == SceneEventName::Hide) {
      event.phase == ScenePhase::Will ? willExit(scene, event) : didExit(scene, event);
    } else if (event.name == SceneEventName::Destroy) {
      if (DisplayObject* b = closeButton_.get()) b->removeSelf();
      closeButton_.reset();
    }
  }

 protected:
  virtual void create(Scene& scene, const SceneEvent& event) = 0;
  virtual void willEnter(Scene&, const SceneEvent&) {}
  virtual void didEnter(Scene&, const SceneEvent&) {}
  virtual void willExit(Scene&, const SceneEvent&) {}
  virtual void didExit(Scene&, const SceneEvent&) {}

  // The "x" button, `side` units square and centred on (x, y), that closes the overlay after its
  // interstitial rule.
  void addCloseButton(AppContext& ctx, Group& view, float side, float x, float y,
                      void (*interstitialRule)(AppContext&)) {
    auto& close = view.add<Button>(
        ctx.p.display, ctx.p.input, ctx.p.theme,
        PictureButtonSpec{"assets/images/x.png", "assets/images/xO.png", side, side});
    close.setPosition(x, y);
    close.name = "buttonBack";
    close.onRelease = [&ctx, interstitialRule](const ButtonEvent&) {
      closeOverlay(ctx, interstitialRule);
    };
    closeButton_ = close.handle<DisplayObject>();
    setBackControl(close);
  }

  Handle<DisplayObject> closeButton_;
};

}  // namespace drn

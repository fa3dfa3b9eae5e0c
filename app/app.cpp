#include "app/app.h"

#include "app/start_up_scene.h"
#include "consent/consent_screen.h"
#include "consent/consent_store.h"
#include "platform/native/native.h"
#include "platform/scene/scene_manager.h"
#include "screens/dashboard.h"
#include "screens/item_overlay.h"
#include "screens/settings_overlay.h"

namespace drn {

App::App(Platform& platform, Settings settings) : context_{platform, state_} {
  state_.settings = std::move(settings);
  SceneManager& scenes = platform.scenes;
  scenes.registerScene("gdpr", [this] { return makeConsentScreen(context_); });
  scenes.registerScene("mainOriginal", [this] { return makeStartUpScene(context_); });
  scenes.registerScene("backG", [this] { return makeSplashScene(context_); });
  scenes.registerScene("mainStore", [this] { return makeDashboard(context_); });
  scenes.registerScene("itemOverlay", [this] { return makeItemOverlay(context_); });
  scenes.registerScene("options", [this] { return makeSettingsOverlay(context_); });
}

App::~App() = default;

void App::main() {
  Native& native = context_.p.native;
  native.setStatusBar("translucent");
  native.setAndroidSystemUiVisibility("lowProfile");
  if (readConsent(context_.p.prefs))
    context_.p.scenes.gotoScene("mainOriginal");
  else
    context_.p.scenes.gotoScene("gdpr");
}

}  // namespace drn

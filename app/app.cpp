/*
 * Ties one run of the app together: the constructor fills the shared state and registers a factory
 * for each scene name, and main() picks the first scene from the stored consent. The factories
 * hand the scenes the same context_, which refers to the platform and to state_.
 */
#include "app/app.h"

#include "app/start_up_scene.h"
#include "consent/consent_screen.h"
#include "consent/consent_store.h"
#include "history/history_path.h"
#include "platform/files/files.h"
#include "platform/native/native.h"
#include "platform/runtime/clock.h"
#include "platform/scene/scene_manager.h"
#include "screens/dashboard.h"
#include "screens/item_overlay.h"
#include "screens/settings_overlay.h"

namespace drn {

// Members are initialised in the order the class declares them, so state_ exists before context_
// binds a reference to it.
App::App(Platform& platform, Settings settings)
    : context_{platform, state_},
      history_(
          platform.loop, historyPath(platform.files),
          [&native = platform.native](const std::string& line) { native.print(line); },
          [&utc = platform.utc] { return utc.epochMs(); }) {
  state_.settings = std::move(settings);
  // A plain pointer to a member: history_ is destroyed before state_, and the destructor clears
  // the scenes before either goes.
  state_.history = &history_;
  SceneManager& scenes = platform.scenes;
  scenes.registerScene("gdpr", [this] { return makeConsentScreen(context_); });
  scenes.registerScene("mainOriginal", [this] { return makeStartUpScene(context_); });
  scenes.registerScene("backG", [this] { return makeSplashScene(context_); });
  scenes.registerScene("mainStore", [this] { return makeDashboard(context_); });
  scenes.registerScene("itemOverlay", [this] { return makeItemOverlay(context_); });
  scenes.registerScene("options", [this] { return makeSettingsOverlay(context_); });
}

// The scenes were made from this app's context: they go first.
App::~App() {
  context_.p.scenes.clear();
}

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

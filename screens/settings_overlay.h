#pragma once
#include <memory>

#include "context/app_context.h"
#include "platform/scene/scene.h"

namespace drn {

// The overlay `options`: the consent switch, the two policy links, the legal notice and a close
// button that shows an interstitial whenever one is loaded.
std::unique_ptr<Scene> makeSettingsOverlay(AppContext& ctx);

}  // namespace drn

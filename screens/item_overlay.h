#pragma once
#include <memory>

#include "context/app_context.h"
#include "platform/scene/scene.h"

namespace drn {

// The overlay `itemOverlay`: the selected item's featured (else tile) picture, its type and a
// close button that applies the interstitial pacing rule.
std::unique_ptr<Scene> makeItemOverlay(AppContext& ctx);

}  // namespace drn

#pragma once
#include <memory>

#include "context/app_context.h"
#include "platform/scene/scene.h"

namespace drn {

// The scene `mainStore`: header, countdown, the list of item tiles, and the two overlays' openers.
// Making it is loading the module: `adTrigger` and `chk` start at 0 and `common` is worked out.
std::unique_ptr<Scene> makeDashboard(AppContext& ctx);

}  // namespace drn

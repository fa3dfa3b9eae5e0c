#pragma once
#include <memory>

#include "context/app_context.h"
#include "platform/scene/scene.h"

namespace drn {

// The scene `mainOriginal`: shows nothing; reads the consent, starts the ads and passes on.
std::unique_ptr<Scene> makeStartUpScene(AppContext& ctx);
// The scene `backG`: the splash, for 2000 ms from the start of its will-show.
std::unique_ptr<Scene> makeSplashScene(AppContext& ctx);

}  // namespace drn

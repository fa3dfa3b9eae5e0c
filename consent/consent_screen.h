#pragma once
#include <memory>

#include "context/app_context.h"
#include "platform/scene/scene.h"

namespace drn {

// The scene `gdpr`: asks once whether ads may be personalised.
std::unique_ptr<Scene> makeConsentScreen(AppContext& ctx);

}  // namespace drn

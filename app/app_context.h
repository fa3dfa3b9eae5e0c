#pragma once
// What every scene and app module is handed: the platform services and the app's state.
#include "app/app_state.h"
#include "platform/platform.h"

namespace drn {

struct AppContext {
  Platform& p;
  AppState& s;
};

}  // namespace drn

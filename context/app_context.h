#pragma once
// What every scene and app module is handed: the platform services and the app's state. This
// folder sits below every part of the app (consent, ads, shop, screens) and above the engine;
// app/, which puts the parts together, is included by none of them.
#include "context/app_state.h"
#include "platform/platform.h"

namespace drn {

struct AppContext {
  Platform& p;
  AppState& s;
};

}  // namespace drn

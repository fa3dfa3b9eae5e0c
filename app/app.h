#pragma once
// One running app: its state, its scenes registered by name, and the entry script.
#include <memory>

#include "context/app_context.h"
#include "history/shop_history.h"

namespace drn {

class App {
 public:
  App(Platform& platform, Settings settings);
  ~App();
  AppState& state() { return state_; }
  AppContext& context() { return context_; }
  // The entry script, run once at launch: status bar, system UI, then the consent screen or the
  // start-up scene.
  void main();

 private:
  AppState state_;
  AppContext context_;
  ShopHistory history_;
};

}  // namespace drn

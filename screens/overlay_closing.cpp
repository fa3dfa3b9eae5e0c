/*
 * Runs the closing steps that an overlay's close button triggers.
 */
#include "screens/overlay_closing.h"

#include "platform/scene/scene_manager.h"
#include "screens/backdrop.h"

namespace drn {

void closeOverlay(AppContext& ctx, void (*interstitialRule)(AppContext&)) {
  // Called without a check, so the pointer must not be null.
  interstitialRule(ctx);
  ctx.p.scenes.hideOverlay(200, "zoomOutInFade");
  removeBackdrop(ctx);
}

}  // namespace drn

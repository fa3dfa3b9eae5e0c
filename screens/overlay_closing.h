#pragma once
#include "context/app_context.h"

namespace drn {

// How both overlays close on their close button: the overlay's interstitial rule first, then the
// 200 ms zoom-out-in fade, and the backdrop removed at once while the overlay still fades.
void closeOverlay(AppContext& ctx, void (*interstitialRule)(AppContext&));

}  // namespace drn

#pragma once
// The screen metrics record the overlays place their controls by, worked out once. It is derived
// from the engine's ScreenMetrics (platform/display/metrics.h) but lives here, beside the state
// that holds it, because its names and rounding are the app's and the engine knows nothing of them.
#include "context/config.h"
#include "platform/display/metrics.h"

namespace drn {

struct Common {
  float w = config::contentWidth, h = config::contentHeight;
  float centerX = w / 2, centerY = h / 2;
  float fullw = w, fullh = h;
  float unusedWidth = 0, unusedHeight = 0;
  float left = 0, top = 0, right = w, bottom = h;

  // Halves go up, towards plus infinity.
  static double round(double x);
  static double round(double x, int places);
  static Common from(const ScreenMetrics& m);
};

}  // namespace drn

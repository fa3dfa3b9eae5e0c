#pragma once
// The screen metrics record the overlays place their controls by, worked out once.
#include "platform/display/metrics.h"

namespace drn {

struct Common {
  float w = 320, h = 480;
  float centerX = 160, centerY = 240;
  float fullw = 320, fullh = 480;
  float unusedWidth = 0, unusedHeight = 0;
  float left = 0, top = 0, right = 320, bottom = 480;

  // Halves go up, towards plus infinity.
  static double round(double x);
  static double round(double x, int places);
  static Common from(const ScreenMetrics& m);
};

}  // namespace drn

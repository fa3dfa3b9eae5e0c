/*
 * Derives the edges of the full screen in content coordinates, where the content starts at 0 and
 * the surplus is split evenly between opposite sides.
 */
#include "context/screen_metrics.h"

#include <cmath>

namespace drn {

double Common::round(double x) {
  return std::floor(x + 0.5);
}

double Common::round(double x, int places) {
  const double f = std::pow(10.0, places);
  return std::floor(x * f + 0.5) / f;
}

Common Common::from(const ScreenMetrics& m) {
  Common c;
  c.w = m.contentWidth;
  c.h = m.contentHeight;
  c.centerX = c.w / 2;
  c.centerY = c.h / 2;
  c.fullw = m.fullw;
  c.fullh = m.fullh;
  c.unusedWidth = c.fullw - c.w;
  c.unusedHeight = c.fullh - c.h;
  // With w 320 and fullw 361 the surplus is 41: left is round(-20.5) = -20, right is round(340.5)
  // = 341.
  c.left = static_cast<float>(round(0 - c.unusedWidth / 2));
  c.top = static_cast<float>(round(0 - c.unusedHeight / 2));
  c.right = static_cast<float>(round(c.w + c.unusedWidth / 2));
  c.bottom = static_cast<float>(round(c.h + c.unusedHeight / 2));
  return c;
}

}  // namespace drn

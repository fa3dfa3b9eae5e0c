#include "platform/display/metrics.h"

#include <algorithm>

namespace drn {

ScreenMetrics computeMetrics(int pixelWidth, int pixelHeight, float contentWidth,
                             float contentHeight) {
  ScreenMetrics m;
  m.pixelWidth = pixelWidth;
  m.pixelHeight = pixelHeight;
  m.contentWidth = contentWidth;
  m.contentHeight = contentHeight;
  if (pixelWidth <= 0 || pixelHeight <= 0) return m;
  m.scale = std::min(pixelWidth / contentWidth, pixelHeight / contentHeight);
  m.fullw = pixelWidth / m.scale;
  m.fullh = pixelHeight / m.scale;
  m.originX = -(m.fullw - contentWidth) / 2;
  m.originY = -(m.fullh - contentHeight) / 2;
  m.suffix = suffixForScale(m.scale);
  return m;
}

std::string suffixForScale(float scale) {
  if (scale >= 4) return "@4x";
  if (scale >= 2) return "@2x";
  return "";
}

}  // namespace drn

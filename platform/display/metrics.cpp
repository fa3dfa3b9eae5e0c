/*
 * Fits the content area into the drawable at one scale, then derives the visible area, its origin
 * and the picture suffixes from that scale.
 */
#include "platform/display/metrics.h"

#include <algorithm>

namespace drn {

namespace {

float alignFraction(ContentAlign a) {
  switch (a) {
    case ContentAlign::Start:
      return 0;
    case ContentAlign::End:
      return 1;
    case ContentAlign::Centre:
      break;
  }
  return 0.5f;
}

}  // namespace

ScreenMetrics computeMetrics(int pixelWidth, int pixelHeight, const ContentArea& content) {
  ScreenMetrics m;
  m.pixelWidth = pixelWidth;
  m.pixelHeight = pixelHeight;
  m.contentWidth = m.fullw = content.width;
  m.contentHeight = m.fullh = content.height;
  // Avoids dividing by zero: scale stays 1, the visible area equals the content and no suffix is
  // chosen.
  if (pixelWidth <= 0 || pixelHeight <= 0 || content.width <= 0 || content.height <= 0) return m;
  // The tighter side decides: 640x1280 pixels over 320x480 units gives scale 2, a visible area of
  // 320x640 and, when centred, originY -80.
  m.scale = std::min(pixelWidth / content.width, pixelHeight / content.height);
  m.fullw = pixelWidth / m.scale;
  m.fullh = pixelHeight / m.scale;
  m.originX = -(m.fullw - content.width) * alignFraction(content.alignX);
  m.originY = -(m.fullh - content.height) * alignFraction(content.alignY);
  m.suffixes = suffixesForScale(m.scale, content);
  m.suffix = m.suffixes.empty() ? "" : m.suffixes.front();
  return m;
}

std::vector<std::string> suffixesForScale(float scale, const ContentArea& content) {
  std::vector<PictureSuffix> reached;
  for (const PictureSuffix& s : content.suffixes)
    if (scale >= s.scale) reached.push_back(s);
  // Stable, so variants with equal thresholds keep their order in `content`.
  std::stable_sort(
      reached.begin(), reached.end(),
      [](const PictureSuffix& a, const PictureSuffix& b) { return a.scale > b.scale; });
  std::vector<std::string> out;
  for (const PictureSuffix& s : reached) out.push_back(s.suffix);
  return out;
}

}  // namespace drn

#pragma once
// Letterbox scaling of the content area into the drawable: one uniform scale, aligned on both axes
// as the content area asks.
#include <string>
#include <vector>

#include "platform/display/content_area.h"

namespace drn {

struct ScreenMetrics {
  int pixelWidth = 0, pixelHeight = 0;  // the drawable, in device pixels
  float contentWidth = 0, contentHeight = 0;
  float scale = 1;                 // device pixels per content unit
  float fullw = 0, fullh = 0;      // the visible area, in content units
  float originX = 0, originY = 0;  // content coordinates of the visible area's top-left
  float statusBarHeight = 0, safeAreaTop = 0;
  // The picture variants this scale reaches, the best first ("@4x", "@2x"); empty below them all.
  std::vector<std::string> suffixes;
  // The best of them, or "".
  std::string suffix;
};

ScreenMetrics computeMetrics(int pixelWidth, int pixelHeight, const ContentArea& content);
// The variants of `content` reached at `scale`, the largest threshold first.
std::vector<std::string> suffixesForScale(float scale, const ContentArea& content);

}  // namespace drn

#pragma once
// Letterbox scaling of the content area into the drawable: one uniform scale, centred on both axes.
#include <string>

namespace drn {

struct ScreenMetrics {
  int pixelWidth = 0, pixelHeight = 0;   // the drawable, in device pixels
  float contentWidth = 320, contentHeight = 480;
  float scale = 1;                        // device pixels per content unit
  float fullw = 320, fullh = 480;         // the visible area, in content units
  float originX = 0, originY = 0;         // content coordinates of the visible area's top-left
  float statusBarHeight = 0, safeAreaTop = 0;
  // "", "@2x" or "@4x": the picture variant this scale asks for.
  std::string suffix;
};

ScreenMetrics computeMetrics(int pixelWidth, int pixelHeight, float contentWidth = 320,
                             float contentHeight = 480);
// "@4x" from a scale of 4, "@2x" from 2, "" below.
std::string suffixForScale(float scale);

}  // namespace drn

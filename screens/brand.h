#pragma once
// The brand's colours and the font every heading, tile label and the countdown use.
#include "platform/display/color.h"
#include "platform/display/display.h"

namespace drn::brand {

inline constexpr Color blue = Color::rgb8(37, 140, 187);
inline constexpr Color navy = Color::rgb8(0, 7, 36);
inline constexpr Color accentRed{1.0f, 0.2f, 0.2f, 1};

inline Font font(const Display& display) {
  return display.brandFont();
}

}  // namespace drn::brand

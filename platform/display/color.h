#pragma once

namespace drn {

// Components on a 0..1 scale, as the app specifies its colours.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  static constexpr Color rgb8(int r, int g, int b, float a = 1) {
    return {r / 255.f, g / 255.f, b / 255.f, a};
  }
  bool operator==(const Color&) const = default;
};

namespace colors {
inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color black{0, 0, 0, 1};
}  // namespace colors

}  // namespace drn

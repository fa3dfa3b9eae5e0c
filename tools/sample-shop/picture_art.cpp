/*
 * Paints a square RGB picture as a pure function of item number and kind, so the same item gives
 * the same bytes on each call. paintItemPicture derives colours, pattern scale and emblem size
 * from the number, then computes each pixel on its own: background gradient, faint pattern, emblem
 * on top. The helpers work in coordinates from -1 to 1 with v growing downwards, so the design
 * does not depend on the side length.
 */
#include "tools/sample-shop/picture_art.h"

#include <algorithm>
#include <cmath>

namespace drn::shop {
namespace {

struct Rgb {
  float r, g, b;
};

// Wraps any hue into 0..360, negatives included, then picks one of six 60-degree sectors. Hue 120
// at full saturation and value gives sector 2, c = 1, x = 0, m = 0: pure green.
Rgb fromHsv(float hue, float saturation, float value) {
  hue = std::fmod(std::fmod(hue, 360.f) + 360.f, 360.f) / 60.f;
  float c = value * saturation;
  float x = c * (1 - std::fabs(std::fmod(hue, 2.f) - 1));
  float m = value - c;
  Rgb rgb{0, 0, 0};
  switch (static_cast<int>(hue)) {
    case 0:
      rgb = {c, x, 0};
      break;
    case 1:
      rgb = {x, c, 0};
      break;
    case 2:
      rgb = {0, c, x};
      break;
    case 3:
      rgb = {0, x, c};
      break;
    case 4:
      rgb = {x, 0, c};
      break;
    default:
      rgb = {c, 0, x};
      break;
  }
  return {rgb.r + m, rgb.g + m, rgb.b + m};
}

Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

constexpr float kPi = 3.14159265f;

// Pattern strength in [0, 1] at (u, v) in [-1, 1], one of four families.
float pattern(int family, float u, float v, float scale) {
  float r = std::sqrt(u * u + v * v);
  switch (family % 4) {
    case 0:
      return std::sin((u + v) * scale * kPi) > 0.6f ? 1.f : 0.f;  // diagonal stripes
    case 1:
      return std::sin(r * scale * kPi) > 0.7f ? 1.f : 0.f;  // rings
    case 2: {                                               // dots
      // Position within a repeating cell, measured from its centre; 0.06 is the squared dot
      // radius, about 0.245 of a cell.
      float du = std::fmod(std::fabs(u) * scale, 1.f) - 0.5f;
      float dv = std::fmod(std::fabs(v) * scale, 1.f) - 0.5f;
      return du * du + dv * dv < 0.06f ? 1.f : 0.f;
    }
    default:
      return std::sin(std::atan2(v, u) * scale) > 0.8f ? 1.f : 0.f;  // rays
  }
}

// Whether (u, v) lies inside the item's emblem: a disc, a diamond or a five-pointed star.
bool insideEmblem(int family, float u, float v, float radius) {
  float r = std::sqrt(u * u + v * v);
  switch (family % 3) {
    case 0:
      return r < radius;
    case 1:
      return std::fabs(u) + std::fabs(v) < radius * 1.2f;
    default: {
      // The quarter turn puts angle 0 at the top, where the cosine peaks, so one point of the star
      // faces up. The absolute cosine peaks five times per turn.
      float angle = std::atan2(v, u) + kPi / 2;
      float spike = 0.55f + 0.45f * std::fabs(std::cos(angle * 2.5f));
      return r < radius * spike * 1.2f;
    }
  }
}

}  // namespace

int pictureSide(PictureKind kind) {
  switch (kind) {
    case PictureKind::Tile:
      return 512;
    case PictureKind::Featured:
      return 1024;
    default:
      return 256;
  }
}

std::vector<uint8_t> paintItemPicture(int item, PictureKind kind) {
  const int side = pictureSide(kind);
  const bool featured = kind == PictureKind::Featured;
  // Successive items sit a golden angle apart on the colour wheel.
  const float hue = std::fmod(item * 137.508f, 360.f);
  const Rgb top = fromHsv(hue, 0.65f, 0.95f);
  const Rgb bottom = fromHsv(hue + 40, 0.9f, featured ? 0.25f : 0.4f);
  const Rgb emblem = fromHsv(hue + 180, 0.8f, 1.f);
  const Rgb emblemEdge = fromHsv(hue + 200, 0.9f, 0.5f);
  const float patternScale = 3.f + static_cast<float>(item % 5) * (featured ? 2.f : 1.5f);
  const float radius = featured ? 0.45f : 0.35f + 0.02f * static_cast<float>(item % 4);

  std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Samples pixel centres, which keeps the picture symmetric: with side 512, x = 0 gives
      // -0.998 and x = 511 gives 0.998.
      const float u = (2.f * x + 1) / side - 1;
      const float v = (2.f * y + 1) / side - 1;
      const float r = std::sqrt(u * u + v * v);
      Rgb c = featured ? mix(top, bottom, std::min(1.f, r / 1.2f)) : mix(top, bottom, (v + 1) / 2);
      c = mix(c, Rgb{1, 1, 1}, 0.18f * pattern(item + (featured ? 1 : 0), u, v, patternScale));
      // The emblem changes every four items while the pattern changes with each, so the pair
      // repeats only after twelve.
      if (insideEmblem(item / 4, u, v, radius)) {
        const bool edge = !insideEmblem(item / 4, u, v, radius * 0.9f);
        c = edge ? emblemEdge : mix(emblem, Rgb{1, 1, 1}, std::max(0.f, -v) * 0.4f);
      }
      uint8_t* p = &rgb[(static_cast<size_t>(y) * side + x) * 3];
      // Clamped before scaling so the byte cannot wrap; adding 0.5 rounds to nearest.
      p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.f, 1.f) * 255.f + 0.5f);
      p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.f, 1.f) * 255.f + 0.5f);
      p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.f, 1.f) * 255.f + 0.5f);
    }
  }
  return rgb;
}

}  // namespace drn::shop

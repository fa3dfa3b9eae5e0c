#pragma once

namespace drn {

struct Point {
  float x = 0, y = 0;
};

struct Rect2 {
  float x = 0, y = 0, w = 0, h = 0;
  float right() const { return x + w; }
  float bottom() const { return y + h; }
  // Edges included, as hit tests need.
  bool contains(Point p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  bool intersects(const Rect2& o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
};

// Translation and scale only: content units of a child to content units of the stage.
struct Transform {
  float sx = 1, sy = 1, tx = 0, ty = 0;
  Point apply(Point p) const { return {p.x * sx + tx, p.y * sy + ty}; }
  Transform then(const Transform& inner) const {
    return {sx * inner.sx, sy * inner.sy, sx * inner.tx + tx, sy * inner.ty + ty};
  }
};

}  // namespace drn

/*
 * Builds indexed triangles in which one mesh has one colour and zero texture coordinates. Both
 * shapes are computed from their device-pixel geometry alone, with no state kept between calls.
 */
#include "platform/display/shape_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace drn {

namespace {
SDL_Vertex vertex(float x, float y, SDL_Color c) {
  return SDL_Vertex{{x, y}, c, {0, 0}};
}
}  // namespace

ShapeMesh roundedRectMesh(SDL_FRect box, float radius, SDL_Color color) {
  ShapeMesh mesh;
  float r = std::clamp(radius, 0.f, std::min(box.w, box.h) / 2);
  // Enough segments that the arc looks round at its size in pixels.
  int segments = std::clamp(static_cast<int>(r / 2), 3, 24);
  // Vertex 0 is the hub that every triangle of the fan shares; the rim starts at index 1.
  mesh.vertices.push_back(vertex(box.x + box.w / 2, box.y + box.h / 2, color));
  struct Corner {
    float cx, cy, startAngle;
  };
  const float pi = std::numbers::pi_v<float>;
  const Corner corners[4] = {
      {box.x + box.w - r, box.y + r, -pi / 2},    // top right
      {box.x + box.w - r, box.y + box.h - r, 0},  // bottom right
      {box.x + r, box.y + box.h - r, pi / 2},     // bottom left
      {box.x + r, box.y + r, pi},                 // top left
  };
  // The corners run clockwise on screen, y pointing down, so each arc's last point joins the next
  // arc's first along a straight side. Radius 20 gives 10 segments, 11 points a corner and 44 rim
  // points.
  for (const Corner& c : corners)
    for (int i = 0; i <= segments; ++i) {
      float a = c.startAngle + (pi / 2) * static_cast<float>(i) / segments;
      mesh.vertices.push_back(vertex(c.cx + r * std::cos(a), c.cy + r * std::sin(a), color));
    }
  const int rim = static_cast<int>(mesh.vertices.size()) - 1;
  for (int i = 0; i < rim; ++i) {
    mesh.indices.push_back(0);
    mesh.indices.push_back(1 + i);
    // The modulo closes the fan: the last triangle returns to rim vertex 1.
    mesh.indices.push_back(1 + (i + 1) % rim);
  }
  return mesh;
}

ShapeMesh thickLineMesh(SDL_FPoint from, SDL_FPoint to, float thickness, SDL_Color color) {
  ShapeMesh mesh;
  float dx = to.x - from.x, dy = to.y - from.y;
  float length = std::hypot(dx, dy);
  // A zero length would divide by zero below, so such a line gives an empty mesh.
  if (length <= 0 || thickness <= 0) return mesh;
  // The normal scaled to half the thickness: (0,0) to (10,0) at thickness 4 gives (0,2), hence
  // edges at y = 2 and y = -2.
  float nx = -dy / length * thickness / 2, ny = dx / length * thickness / 2;
  mesh.vertices = {vertex(from.x + nx, from.y + ny, color), vertex(to.x + nx, to.y + ny, color),
                   vertex(to.x - nx, to.y - ny, color), vertex(from.x - nx, from.y - ny, color)};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

}  // namespace drn

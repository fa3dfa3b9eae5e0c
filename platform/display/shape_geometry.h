#pragma once
// Triangles for the shapes SDL's renderer has no primitive for, in device pixels.
#include <SDL2/SDL.h>

#include <vector>

namespace drn {

struct ShapeMesh {
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
};

// A rectangle with rounded corners of `radius` pixels (clamped to half the shorter side), as a fan
// around its centre.
ShapeMesh roundedRectMesh(SDL_FRect box, float radius, SDL_Color color);

// A segment of `thickness` pixels, as a quad.
ShapeMesh thickLineMesh(SDL_FPoint from, SDL_FPoint to, float thickness, SDL_Color color);

}  // namespace drn

#pragma once
// One frame's drawing as a list of operations, and what changed between two frames of it. The
// frame texture keeps its pixels from one frame to the next, so only the area where the lists
// differ is cleared and drawn again: a ticking countdown costs its own text, not the screen.
#include <SDL2/SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/display/shape_geometry.h"

namespace drn {

class Text;

struct DrawOp {
  enum class Kind { Fill, Mesh, Texture };
  Kind kind = Kind::Fill;
  SDL_Rect clip{};    // device pixels
  SDL_FRect area{};   // Fill: the rectangle; Texture: the destination; Mesh: its bounds
  SDL_Color color{};  // Fill and Mesh: the colour; Texture: its tint
  SDL_Texture* texture = nullptr;
  uint64_t textureSerial = 0;  // tells a texture from a later one made at the same address
  SDL_RendererFlip flip = SDL_FLIP_NONE;
  ShapeMesh mesh;  // Mesh only
  // Draws every pixel of its area (within its clip) over what is below, whatever was there: a
  // texture whose pixels are all opaque, drawn with no transparency.
  bool opaque = false;
  // A text's operation. Its texture may be made only once the operation is known to show (then
  // `texture` is null until it is).
  Text* text = nullptr;
};

// Which operations draw nothing that shows: every pixel they would draw, a later opaque one draws
// over. On a renderer that decides a pixel's coverage by its centre (OpenGL's rule), an operation
// whose area within its clip lies inside a later opaque one's area within that one's clip is
// hidden, however the two rectangles fall on the pixel grid.
std::vector<bool> hiddenOps(const std::vector<DrawOp>& ops);

// What is kept of an operation for comparing it with the next frame's.
struct OpPrint {
  uint64_t key = 0;    // equal keys draw the same pixels
  SDL_Rect touched{};  // every pixel the operation may have changed
};

OpPrint printOf(const DrawOp& op);

// Where two rectangles overlap; empty (zero width or height) when they do not.
SDL_Rect meet(const SDL_Rect& a, const SDL_Rect& b);

// The rectangle to draw again so that a frame drawn as `before` shows `after`: empty when the two
// draw the same pixels, nullopt when everything must be drawn again (operations that stayed
// changed their order).
std::optional<SDL_Rect> damageBetween(const std::vector<OpPrint>& before,
                                      const std::vector<OpPrint>& after, const SDL_Rect& screen);

}  // namespace drn

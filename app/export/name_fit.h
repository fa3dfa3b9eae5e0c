#pragma once
// A tile's name made to fit its cell in an exported picture, where a shared picture cannot be
// scrolled sideways to read it: shrunk down to a floor, then cut with an ellipsis. The dashboard
// itself keeps its names on one line at their own size.
namespace drn {

class Text;

// Smallest share of its own size a name is shrunk to before it is cut.
inline constexpr float kNameMinScale = 0.7f;

// Makes `name` (centred on its place) at most `room` units wide.
void fitName(Text& name, float room);

}  // namespace drn

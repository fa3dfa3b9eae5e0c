#pragma once
// The sample items' pictures, painted from the item number: a gradient in the item's own hue, a
// pattern and a shape that differ from item to item, so every picture is distinct and a test
// that sees the wrong one in a tile can tell.
#include <cstdint>
#include <vector>

namespace drn::shop {

enum class PictureKind { Tile, Featured, Icon };

// Side in pixels of each kind: tile 512, featured 1024, icon 256.
int pictureSide(PictureKind kind);

// RGB bytes, pictureSide(kind) squared times three.
std::vector<uint8_t> paintItemPicture(int item, PictureKind kind);

}  // namespace drn::shop

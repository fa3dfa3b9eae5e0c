#pragma once
// Where everything goes in an exported shop picture, in content units from the picture's top-left
// corner: a header band, then the tiles row by row, as wide as the dashboard's, spread over as
// many pictures as the height bound asks for.
#include "platform/display/geometry.h"

namespace drn {

struct ExportLayout {
  // Device pixels per content unit: the tiles come out at twice the dashboard's reference width,
  // sharp on high-density screens, and the "@2x" resources are drawn.
  static constexpr float kScale = 2;
  // No picture is taller or wider than this many pixels: a common limit of image viewers and
  // sharing sites, and 85 MB of pixels at most while one is made.
  static constexpr int kMaxPixels = 8192;
  static constexpr float kTile = 320;  // a tile's side, as on the reference phone
  static constexpr float kGap = 5;     // between tiles, as in the dashboard's column
  static constexpr float kMargin = 5;  // around the grid
  static constexpr float kHeaderHeight = 80;

  ExportLayout(int columns, int items);

  int columns() const { return columns_; }
  int rowsPerPicture() const;
  int pictureCount() const;
  // The 0-based index of the first item on picture `p` (0-based), and how many it holds.
  int firstItem(int p) const;
  int itemsOn(int p) const;
  float width() const;
  float height(int p) const;
  int pixelWidth() const;
  int pixelHeight(int p) const;
  // Top-left corner of the k-th tile (0-based) of a picture.
  Point tileTopLeft(int k) const;

 private:
  int columns_, items_;
};

}  // namespace drn

#pragma once
// Where everything goes in an exported shop picture, in content units from the picture's top-left
// corner: a header band, the tiles row by row, as wide as the dashboard's, and a footer, with a
// margin all round, spread over as many pictures as the height bound asks for. The header and the
// footer grow with the picture's width, so that they read as well at twelve columns as at four.
#include "platform/display/geometry.h"

namespace drn {

struct ExportLayout {
  // Device pixels per content unit: the tiles come out at twice the dashboard's reference width,
  // sharp on high-density screens, and the "@2x" resources are drawn.
  static constexpr float kScale = 2;
  // No picture is taller or wider than this many pixels: a common limit of image viewers and
  // sharing sites.
  static constexpr int kMaxPixels = 8192;
  static constexpr float kTile = 320;  // a tile's side, as on the reference phone
  static constexpr float kGap = 5;     // between tiles, as in the dashboard's column
  static constexpr float kMargin = 5;  // around the grid, and below the footer
  // The header's and the footer's heights at a scale of 1.
  static constexpr float kHeaderHeight = 80;
  static constexpr float kFooterHeight = 50;
  // Up to this width (four columns) the header and footer are drawn at their own size; a wider
  // picture scales them by its width over this one.
  static constexpr float kReferenceWidth = 2 * kMargin + 4 * kTile + 3 * kGap;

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
  // What the header's and footer's sizes are multiplied by, and their heights.
  float headerScale() const;
  float headerHeight() const;
  float footerHeight() const;
  // Top edge of picture `p`'s footer: one margin below its last row.
  float footerTop(int p) const;
  // Top-left corner of the k-th tile (0-based) of a picture.
  Point tileTopLeft(int k) const;

 private:
  int rowsOn(int p) const;
  int columns_, items_;
};

}  // namespace drn

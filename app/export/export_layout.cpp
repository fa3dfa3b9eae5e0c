/*
 * Computes the geometry of the exported pictures from two numbers, the columns and the items. The
 * width sets the header's scale, the header and footer set how many rows fit, and the rows set how
 * items are split.
 */
#include "app/export/export_layout.h"

#include <algorithm>
#include <cmath>

namespace drn {

// Three items at four columns make a picture three wide. At least one column remains even with no
// items, so the divisions by columns_ hold.
ExportLayout::ExportLayout(int columns, int items)
    : columns_(std::max(1, std::min(columns, items))), items_(std::max(0, items)) {}

int ExportLayout::rowsPerPicture() const {
  // The added gap makes up for the last row having none below it. At four columns: 4096 - 80 - 50
  // - 10 + 5 = 3961, and 3961 / 325 gives 12 rows.
  const float room = kMaxPixels / kScale - headerHeight() - footerHeight() - 2 * kMargin + kGap;
  return std::max(1, static_cast<int>(room / (kTile + kGap)));
}

int ExportLayout::pictureCount() const {
  const int perPicture = rowsPerPicture() * columns_;
  return std::max(1, (items_ + perPicture - 1) / perPicture);
}

int ExportLayout::firstItem(int p) const {
  return p * rowsPerPicture() * columns_;
}

int ExportLayout::itemsOn(int p) const {
  return std::clamp(items_ - firstItem(p), 0, rowsPerPicture() * columns_);
}

float ExportLayout::width() const {
  return 2 * kMargin + columns_ * kTile + (columns_ - 1) * kGap;
}

int ExportLayout::rowsOn(int p) const {
  // An empty picture still gets the height of one row.
  return std::max(1, (itemsOn(p) + columns_ - 1) / columns_);
}

float ExportLayout::headerScale() const {
  return std::max(1.0f, width() / kReferenceWidth);
}

float ExportLayout::headerHeight() const {
  return kHeaderHeight * headerScale();
}

float ExportLayout::footerHeight() const {
  return kFooterHeight * headerScale();
}

float ExportLayout::footerTop(int p) const {
  return headerHeight() + rowsOn(p) * kTile + (rowsOn(p) - 1) * kGap + kMargin;
}

float ExportLayout::height(int p) const {
  return footerTop(p) + footerHeight() + kMargin;
}

int ExportLayout::pixelWidth() const {
  return static_cast<int>(std::lround(width() * kScale));
}

int ExportLayout::pixelHeight(int p) const {
  return static_cast<int>(std::lround(height(p) * kScale));
}

Point ExportLayout::tileTopLeft(int k) const {
  const int column = k % columns_, row = k / columns_;
  return {kMargin + column * (kTile + kGap), headerHeight() + row * (kTile + kGap)};
}

}  // namespace drn

/*
 * Keeps one output row of channel sums instead of the picture. The constructor maps input columns
 * to output columns, addRow adds pixels into the sums, and emitRow writes the averages and zeroes
 * the sums for the next output row. At equal size the sums are bypassed and rows are copied.
 */
#include "platform/picture/row_shrinker.h"

#include <algorithm>
#include <cstring>

namespace drn {

RowShrinker::RowShrinker(int width, int height, SDL_Surface* out)
    : width_(width),
      height_(height),
      out_(out),
      column_(static_cast<size_t>(width)),
      columnCount_(static_cast<size_t>(out->w)),
      sums_(static_cast<size_t>(out->w) * 4) {
  for (int x = 0; x < width; ++x) {
    // Width 5 into 2 gives columns 0, 0, 0, 1, 1, so the counts are 3 and 2.
    const int ox = static_cast<int>(static_cast<int64_t>(x) * out->w / width);
    column_[static_cast<size_t>(x)] = ox;
    ++columnCount_[static_cast<size_t>(ox)];
  }
}

size_t RowShrinker::bytesFor(int width, int outWidth) {
  return static_cast<size_t>(width) * sizeof(int) +
         static_cast<size_t>(outWidth) * (sizeof(uint32_t) + 4 * sizeof(uint64_t));
}

void RowShrinker::addRow(const uint8_t* rgba) {
  if (row_ >= height_) return;
  const int oy = static_cast<int>(static_cast<int64_t>(row_) * out_->h / height_);
  ++row_;
  if (out_->w == width_ && out_->h == height_) {
    std::memcpy(static_cast<uint8_t*>(out_->pixels) + static_cast<size_t>(oy) * out_->pitch, rgba,
                static_cast<size_t>(width_) * 4);
    return;
  }
  // A new output row flushes the finished one before its sums are mixed; the last has no
  // successor, so the final input row flushes it below.
  if (oy != outRow_ && rowsInSum_ > 0) emitRow();
  outRow_ = oy;
  for (int x = 0; x < width_; ++x) {
    uint64_t* s = &sums_[static_cast<size_t>(column_[static_cast<size_t>(x)]) * 4];
    const uint8_t* p = rgba + static_cast<size_t>(x) * 4;
    s[0] += p[0];
    s[1] += p[1];
    s[2] += p[2];
    s[3] += p[3];
  }
  ++rowsInSum_;
  if (row_ == height_) emitRow();
}

void RowShrinker::emitRow() {
  auto* dst = static_cast<uint8_t*>(out_->pixels) + static_cast<size_t>(outRow_) * out_->pitch;
  for (int ox = 0; ox < out_->w; ++ox) {
    const uint64_t count =
        std::max<uint64_t>(1, uint64_t{columnCount_[static_cast<size_t>(ox)]} * rowsInSum_);
    uint64_t* s = &sums_[static_cast<size_t>(ox) * 4];
    for (int c = 0; c < 4; ++c) {
      // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 2, not 1.
      dst[static_cast<size_t>(ox) * 4 + c] = static_cast<uint8_t>((s[c] + count / 2) / count);
      s[c] = 0;
    }
  }
  rowsInSum_ = 0;
}

}  // namespace drn

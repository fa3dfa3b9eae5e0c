/*
 * Counts ticks from the grid's start, so rounding a fractional interval never accumulates into
 * drift.
 */
#include "platform/host/frame_grid.h"

#include <algorithm>
#include <cmath>

namespace drn {

int64_t FrameGrid::msUntilFrame(int64_t nowMs) const {
  if (!drawn_) return 0;
  return std::max<int64_t>(0, nextFrameMs_ - kSlackMs - nowMs);
}

void FrameGrid::drawn(int64_t startMs, int64_t endMs, double intervalMs) {
  if (!drawn_ || startMs >= nextFrameMs_ + static_cast<int64_t>(intervalMs)) {
    gridStartMs_ = startMs;
    framesOnGrid_ = 0;
  }
  drawn_ = true;
  // Needs a positive interval to end; from 0 at 16.67 ms, a frame ending at 20 skips tick 17 for
  // 33.
  do {
    nextFrameMs_ = gridStartMs_ + std::llround(static_cast<double>(++framesOnGrid_) * intervalMs);
  } while (nextFrameMs_ <= endMs + kSlackMs);
}

}  // namespace drn

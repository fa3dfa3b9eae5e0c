#pragma once
// When the host may draw its next frame. Frames keep to a grid of frame intervals laid from the
// start of the first frame of a run of frames, as a display's refresh ticks do: a frame that takes
// a few milliseconds to draw does not push the next tick back, a late wake-up does not push every
// later frame back, and a frame that overruns its interval waits for the first tick after it.
// A frame after a pause starts a new grid.
#include <cstdint>

namespace drn {

class FrameGrid {
 public:
  // The clock counts whole milliseconds and the ticks fall between them, so a frame may come up
  // to this much early.
  static constexpr int64_t kSlackMs = 1;

  // Milliseconds from `nowMs` until a frame may be drawn (0: now).
  int64_t msUntilFrame(int64_t nowMs) const;
  // A frame was drawn from `startMs` to `endMs`, at `intervalMs` between ticks.
  void drawn(int64_t startMs, int64_t endMs, double intervalMs);

 private:
  bool drawn_ = false;
  int64_t gridStartMs_ = 0;
  int64_t framesOnGrid_ = 0;
  int64_t nextFrameMs_ = 0;
};

}  // namespace drn

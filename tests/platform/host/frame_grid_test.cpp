// The host's frame ticks: laid from the start of a run's first frame, kept through frames that
// take time to draw or start late, moved past a frame that overruns its interval, and laid anew
// after a pause.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/host/frame_grid.h"

namespace drn {
namespace {

constexpr double k60Hz = 1000.0 / 60;

struct Frame {
  int64_t startMs, endMs;
};

struct Case {
  const char* what;
  std::vector<Frame> frames;
  int64_t nextTickMs;  // the next frame may start from here (one millisecond early at most)
};

TEST(FrameGrid, TicksFollowTheStartOfTheFirstFrameOfARun) {
  const Case cases[] = {
      // A first frame that takes 5 ms to draw: the next tick is one interval after its start,
      // not after its end (which would be 122).
      {"first frame after a pause, 5 ms long", {{100, 105}}, 117},
      {"a frame on its tick, 3 ms long", {{100, 100}, {117, 120}}, 133},
      {"a frame 4 ms late for its tick keeps the grid", {{100, 100}, {121, 123}}, 133},
      {"a frame longer than an interval waits for the tick after it", {{100, 120}}, 133},
      {"a frame more than an interval past its tick starts a new grid",
       {{100, 101}, {140, 143}},
       157},
  };
  for (const Case& c : cases) {
    FrameGrid grid;
    EXPECT_EQ(grid.msUntilFrame(0), 0) << c.what;
    for (const Frame& f : c.frames) grid.drawn(f.startMs, f.endMs, k60Hz);
    const int64_t end = c.frames.back().endMs;
    EXPECT_EQ(grid.msUntilFrame(end), c.nextTickMs - FrameGrid::kSlackMs - end) << c.what;
    EXPECT_EQ(grid.msUntilFrame(c.nextTickMs), 0) << c.what;
  }
}

}  // namespace
}  // namespace drn

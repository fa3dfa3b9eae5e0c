#include "platform/headless/frame_stats.h"

#include <gtest/gtest.h>

namespace drn {
namespace {

TEST(FrameStats, MeanAndNearestRankNinetyNinthPercentile) {
  struct Case {
    std::vector<double> durations;
    int frames;
    double mean, p99;
  };
  std::vector<double> hundred(100, 1.0);
  hundred[37] = 50;  // one slow frame in a hundred is the 99th percentile's neighbour, not it
  std::vector<double> twoHundred(200, 2.0);
  twoHundred[3] = 9;
  twoHundred[150] = 8;
  twoHundred[20] = 7;  // three slow frames in two hundred: the 198th, the third slowest, is it
  const Case cases[] = {
      {{}, 0, 0, 0},
      {{4}, 1, 4, 4},
      {{3, 1, 2}, 3, 2, 3},
      {hundred, 100, 1.49, 1},
      {twoHundred, 200, 2.09, 7},
  };
  for (const Case& c : cases) {
    FrameStats s = summarizeFrames(c.durations);
    EXPECT_EQ(s.frames, c.frames);
    EXPECT_NEAR(s.meanMs, c.mean, 1e-9) << c.frames;
    EXPECT_DOUBLE_EQ(s.p99Ms, c.p99) << c.frames;
  }
}

TEST(FrameStats, DescribedWithThreeDecimals) {
  EXPECT_EQ(describe({3, 16.6666, 33.3333, 1}),
            "frames=3 mean_ms=16.667 p99_ms=33.333 placeholder_frames=1");
}

}  // namespace
}  // namespace drn

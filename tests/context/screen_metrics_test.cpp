/*
 * Checks the rounding and the fitting of a 320 by 480 area, centred on (160, 240), to a device's
 * pixels.
 */
#include <gtest/gtest.h>

#include "context/screen_metrics.h"
#include "platform/display/content_area.h"

namespace drn {
namespace {

TEST(CommonRound, HalvesGoUpTowardsPlusInfinity) {
  struct Case {
    double x;
    int places;
    double expected;
  } cases[] = {{2.5, -1, 3}, {-2.5, -1, -2}, {-0.5, -1, 0}, {1.2345, 2, 1.23}, {0.4999, -1, 0}};
  for (const auto& c : cases) {
    // A negative places picks the one-argument overload, so 0 stays free to mean zero decimals.
    double got = c.places < 0 ? Common::round(c.x) : Common::round(c.x, c.places);
    EXPECT_DOUBLE_EQ(got, c.expected) << c.x;
  }
}

TEST(CommonMetrics, DeviceExamples) {
  struct Case {
    int w, h;
    float fullw, fullh, left, top, right, bottom;
    const char* suffix;
  } cases[] = {
      {1080, 2340, 320, 693.333f, 0, -107, 320, 587, "@2x"},
      {1536, 2048, 360, 480, -20, 0, 340, 480, "@4x"},
  };
  // Edges lie half the full size from the centre, then round: 693.333 / 2 is 346.67, so top is 240
  // - 346.67 = -106.67, giving -107, and bottom 586.67 gives 587.
  for (const auto& c : cases) {
    ScreenMetrics m = computeMetrics(c.w, c.h, config::contentArea());
    Common common = Common::from(m);
    EXPECT_NEAR(common.fullw, c.fullw, 0.01) << c.w;
    EXPECT_NEAR(common.fullh, c.fullh, 0.01) << c.w;
    EXPECT_EQ(common.left, c.left) << c.w;
    EXPECT_EQ(common.top, c.top) << c.w;
    EXPECT_EQ(common.right, c.right) << c.w;
    EXPECT_EQ(common.bottom, c.bottom) << c.w;
    EXPECT_EQ(m.suffix, c.suffix) << c.w;
    EXPECT_EQ(common.centerX, 160);
    EXPECT_EQ(common.centerY, 240);
  }
}

}  // namespace
}  // namespace drn

/*
 * Checks how a screen's pixel size becomes a scale, a visible area in content units and an origin,
 * and how that scale picks an image file. The first two tests feed computeMetrics fixed sizes and
 * alignments. The last turns a scale into a list of suffixes and resolves names against files in a
 * temporary directory, so no display is needed.
 */
#include "platform/display/metrics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/display/resource_path.h"
#include "tests/platform/display/headless_display.h"

namespace drn {
namespace {

TEST(Metrics, LetterboxForKnownDevices) {
  struct Case {
    int w, h;
    float scale, fullw, fullh, originX, originY;
    const char* suffix;
  };
  // For 1080 x 2340 the scale is the smaller of 1080 / 320 = 3.375 and 2340 / 480 = 4.875. The
  // height is then 693.333 units, and half of the spare 213.333 puts the origin at -106.667. At
  // 1.99583, just short of 2, no suffix is chosen.
  const Case cases[] = {
      {1080, 2340, 3.375f, 320, 693.333f, 0, -106.667f, "@2x"},
      {1536, 2048, 4.26667f, 360, 480, -20, 0, "@4x"},
      {320, 480, 1, 320, 480, 0, 0, ""},
      {640, 960, 2, 320, 480, 0, 0, "@2x"},
      {639, 958, 1.99583f, 320.167f, 480, -0.0835f, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ScreenMetrics m = computeMetrics(c.w, c.h, test::engineTestContent());
    EXPECT_NEAR(m.scale, c.scale, 1e-3);
    EXPECT_NEAR(m.fullw, c.fullw, 1e-2);
    EXPECT_NEAR(m.fullh, c.fullh, 1e-2);
    EXPECT_NEAR(m.originX, c.originX, 1e-2);
    EXPECT_NEAR(m.originY, c.originY, 1e-2);
    EXPECT_EQ(m.suffix, c.suffix);
  }
}

TEST(Metrics, MarginsFollowTheContentAreasAlignment) {
  struct Case {
    ContentAlign align;
    float originX, originY;
  };
  // 1536 x 2048 leaves 40 units of width to spare, 1080 x 2340 some 213 of height.
  for (const Case& c : {Case{ContentAlign::Start, 0, 0}, Case{ContentAlign::Centre, -20, -106.667f},
                        Case{ContentAlign::End, -40, -213.333f}}) {
    ContentArea content = test::engineTestContent();
    content.alignX = content.alignY = c.align;
    // Each screen has room to spare on one axis only, so each checks that axis.
    EXPECT_NEAR(computeMetrics(1536, 2048, content).originX, c.originX, 1e-2);
    EXPECT_NEAR(computeMetrics(1080, 2340, content).originY, c.originY, 1e-2);
  }
}

TEST(ResourcePath, PicksTheLargestVariantThatExistsUpToTheScale) {
  const std::string dir = test::makeTempDir("resources");
  std::filesystem::create_directories(dir + "/assets/images");
  // The files hold no picture: only their names matter here.
  for (const char* f : {"both.png", "both@2x.png", "both@4x.png", "two.png", "two@2x.png",
                        "plain.png", "assets/images/icon.png", "assets/images/icon@4x.png"})
    std::ofstream(dir + "/" + f) << "x";
  struct Case {
    const char* name;
    float scale;
    const char* chosen;
  };
  // A missing @4x falls back to @2x, and a name with no file at all comes back unchanged.
  const Case cases[] = {
      {"both.png", 4.3f, "both@4x.png"},
      {"both.png", 3.4f, "both@2x.png"},
      {"both.png", 1.9f, "both.png"},
      {"two.png", 4, "two@2x.png"},
      {"plain.png", 4, "plain.png"},
      {"assets/images/icon.png", 4, "assets/images/icon@4x.png"},
      {"assets/images/icon.png", 2, "assets/images/icon.png"},
      {"missing.png", 2, "missing.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.scale));
    const auto variants = suffixesForScale(c.scale, test::engineTestContent());
    EXPECT_EQ(chooseResourceVariant(dir, c.name, variants), dir + "/" + c.chosen);
  }
}

}  // namespace
}  // namespace drn

// A shared text: copies share one allocation, and each holder reads the same bytes however the
// others are copied, moved, assigned or gone.
#include "platform/display/shared_text.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace drn {
namespace {

TEST(SharedText, CopiesMovesAndAssignmentsKeepEveryHolderReading) {
  const std::string path = "/data/tmp/imagebackground100000.png";
  SharedText first(path);
  EXPECT_EQ(first.view(), path);
  EXPECT_EQ(SharedText().view(), "");
  EXPECT_TRUE(SharedText("").empty());

  std::vector<SharedText> holders(1000, first);  // copies of one
  {
    SharedText moved = std::move(holders.back());
    holders.pop_back();
    EXPECT_EQ(moved.view(), path);
    SharedText other("assets/images/vBucks.png");
    other = moved;  // the other text is let go, this one held once more
    EXPECT_EQ(other.view(), path);
    other = other;  // onto itself
    EXPECT_EQ(other.str(), path);
    SharedText taken("x");
    taken = std::move(other);
    EXPECT_EQ(taken.view(), path);
  }
  first = SharedText("another");
  EXPECT_EQ(first.view(), "another");
  for (const SharedText& h : holders) ASSERT_EQ(h.view(), path);
  holders.clear();
  EXPECT_EQ(first.view(), "another");
}

}  // namespace
}  // namespace drn

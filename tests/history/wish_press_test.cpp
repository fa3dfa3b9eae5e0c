// A long press on a tile (or a right click) puts its item on the wish list or takes it off,
// opens nothing, and the tile shows a star while its item is wished.
#include <gtest/gtest.h>

#include "history/history_db.h"
#include "history/shop_history.h"
#include "platform/input/input.h"
#include "platform/scroll/touch_relay.h"
#include "tests/history/history_fixture.h"
#include "tests/screens/screens_fixture.h"

namespace drn::test {
namespace {

std::vector<std::string> wishedNames(const std::string& documents) {
  std::vector<std::string> names;
  auto opened = HistoryDb::open(historyFile(documents), false, 0);
  if (opened.db)
    for (const auto& [name, identity] : opened.db->wishes()) names.push_back(name);
  return names;
}

bool settled(TestApp& t) {
  return t.waitFor([&] { return t.state().history->settled(); });
}

TEST(WishPress, ALongPressWishesTheItemOpensNothingAndASecondTakesItOff) {
  TestApp t;
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  ASSERT_TRUE(settled(t));
  const Point c = bringTileIntoView(t, 2);
  const std::string name = t.state().tableName.at(2)->shown();
  EXPECT_EQ(t.find("wishStar2"), nullptr);

  for (const bool wished : {true, false}) {
    SCOPED_TRACE(wished ? "first press" : "second press");
    t.touchBegin(c.x, c.y);
    t.advance(TouchRelay::kHoldMs + 20);
    // Still within the tap tolerance as it is let go.
    t.touchEnd(c.x + 4, c.y - 4);
    settle(t);
    EXPECT_EQ(overlayName(t), "");
    EXPECT_EQ(t.state().adTrigger, 0);
    ASSERT_TRUE(settled(t));
    EXPECT_EQ(wishedNames(t.documentsDir()),
              wished ? std::vector<std::string>{name} : std::vector<std::string>{});
    DisplayObject* star = t.find("wishStar2");
    ASSERT_EQ(star != nullptr, wished);
    if (!star) continue;
    // In the picture's top-right corner, small.
    const Rect2 tile = t.find("ghostBox2")->contentBounds();
    const Rect2 s = star->contentBounds();
    EXPECT_GT(s.x, tile.x + tile.w * 3 / 4);
    EXPECT_LT(s.bottom(), tile.y + tile.h / 4);
    EXPECT_GE(s.y, tile.y);
    EXPECT_LE(s.right(), tile.right());
    EXPECT_EQ(t.find("wishStar1"), nullptr);
    EXPECT_EQ(t.find("newMark2"), nullptr);  // the dashboard shows the star alone
  }

  // A press let go before its time is still a tap that opens the item; one that moved past the
  // tolerance before its time wishes nothing.
  t.touchBegin(c.x, c.y);
  t.advance(TouchRelay::kHoldMs / 2);
  t.touchMove(c.x, c.y - 3 * TouchRelay::kTapTolerance);
  t.advance(TouchRelay::kHoldMs);
  t.touchEnd(c.x, c.y - 3 * TouchRelay::kTapTolerance);
  ASSERT_TRUE(settled(t));
  EXPECT_EQ(t.find("wishStar2"), nullptr);
  EXPECT_EQ(overlayName(t), "");
  const Point again = bringTileIntoView(t, 2);
  t.touchBegin(again.x, again.y);
  t.advance(TouchRelay::kHoldMs - 100);
  t.touchEnd(again.x, again.y);
  settle(t);
  EXPECT_EQ(overlayName(t), "itemOverlay");
  EXPECT_TRUE(wishedNames(t.documentsDir()).empty());
}

// On a desktop, a right click does what a long press does, at once.
TEST(WishPress, ARightClickWishesAtOnceAndTheStarComesBackAtTheNextLaunch) {
  shop::SampleShop shop;
  const std::string dir = makeTempDir("wish-click");
  {
    TestApp t({.dataDir = dir, .sharedShop = &shop});
    t.toDashboard();
    ASSERT_TRUE(t.waitForTiles());
    ASSERT_TRUE(settled(t));
    const Point c = bringTileIntoView(t, 1);
    t.p().input.secondaryBegan(c.x, c.y, 90);
    t.host().pump();
    t.p().input.ended(c.x, c.y, 90);
    settle(t);
    EXPECT_EQ(overlayName(t), "");
    ASSERT_TRUE(settled(t));
    EXPECT_NE(t.find("wishStar1"), nullptr);
  }
  TestApp t({.dataDir = dir, .sharedShop = &shop});
  t.toDashboard();
  ASSERT_TRUE(t.waitForTiles());
  ASSERT_TRUE(settled(t));
  EXPECT_NE(t.find("wishStar1"), nullptr);
  EXPECT_EQ(t.find("wishStar2"), nullptr);
  bringTileIntoView(t, 1);
  t.advance(100);
  ASSERT_TRUE(t.waitFor([&] { return t.p().display.pendingWork() == 0; }));
  t.saveShot("wish-star.png");
}

}  // namespace
}  // namespace drn::test

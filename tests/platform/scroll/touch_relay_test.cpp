#include "platform/scroll/touch_relay.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/display/stage.h"

namespace drn {
namespace {

TouchEvent touchAt(TouchPhase phase, float x, float y) {
  TouchEvent e;
  e.phase = phase;
  e.x = x;
  e.y = y;
  return e;
}

// A container spanning the stage's top 1000 x 1000 units, with one 10-unit square per row of
// registered objects.
struct RelayRegistration : ::testing::Test {
  Stage stage;
  Group& container = stage.add<Group>();
  TouchRelay relay;
  std::vector<int> reached;

  void SetUp() override { container.setSize(1000, 1000); }

  Rectangle& square(int row) {
    auto& r = container.add<Rectangle>(10.f, 10.f);
    r.setAnchor(0, 0);
    r.setPosition(0, row * 10.f);
    r.tag = row;
    return r;
  }
  void record(DisplayObject& o, int as) {
    relay.add(o, [this, as](const TouchEvent&) { reached.push_back(as); });
  }
  void tapAt(float x, float y) {
    relay.began(touchAt(TouchPhase::Began, x, y), container);
    relay.ended(touchAt(TouchPhase::Ended, x, y));
  }
};

// A big list registers one object per tile: each registration costs the same whatever the
// number already registered, and removed objects are dropped along the way.
TEST_F(RelayRegistration, RegistrationWorkGrowsLinearlyWithTheObjects) {
  constexpr int kObjects = 5000;
  std::vector<Rectangle*> squares;
  for (int k = 0; k < kObjects; ++k) {
    squares.push_back(&square(k));
    record(*squares.back(), k);
  }
  EXPECT_LT(relay.entriesVisited(), 4u * kObjects);
  // Half of them go, as many new ones come.
  for (int k = 0; k < kObjects; k += 2) squares[k]->removeSelf();
  stage.collect();
  const size_t before = relay.entriesVisited();
  for (int k = 0; k < kObjects / 2; ++k) record(square(kObjects + k), kObjects + k);
  EXPECT_LT(relay.entriesVisited() - before, 4u * kObjects);

  tapAt(5, 10 * 3 + 5);
  EXPECT_EQ(reached, (std::vector<int>{3, 3}));
  reached.clear();
  tapAt(5, 10 * 4 + 5);  // a removed one
  EXPECT_TRUE(reached.empty());
}

TEST_F(RelayRegistration, RegisteringAgainReplacesTheHandlerAndAReusedAddressIsANewObject) {
  Rectangle& first = square(0);
  record(first, 1);
  record(first, 2);
  tapAt(5, 5);
  EXPECT_EQ(reached, (std::vector<int>{2, 2}));

  // An object freed and another made in its place, perhaps at the same address: only the new
  // registration counts, once.
  first.removeSelf();
  stage.collect();
  Rectangle& second = square(0);
  record(second, 3);
  reached.clear();
  tapAt(5, 5);
  EXPECT_EQ(reached, (std::vector<int>{3, 3}));
}

}  // namespace
}  // namespace drn

// Misuses of the display tree stop the process with a message that names them.
#include <gtest/gtest.h>

#include <memory>

#include "platform/display/display_object.h"
#include "platform/display/stage.h"

namespace drn {
namespace {

TEST(TreeChecksDeathTest, InsertingAChildThatAlreadyHasAParent) {
  Group parent;
  Group& child = parent.add<Group>();
  // A second owner of an object its parent already owns: the misuse the check is there for.
  EXPECT_DEATH(
      {
        Group other;
        other.insert(std::unique_ptr<DisplayObject>(&child));
      },
      "the child already has a parent");
}

TEST(TreeChecksDeathTest, InsertingAnAncestorIntoItsOwnDescendant) {
  auto root = std::make_unique<Group>();
  Group& middle = root->add<Group>();
  Group& leaf = middle.add<Group>();
  EXPECT_DEATH(leaf.insert(std::move(root)), "cannot go into itself or its own descendant");
}

// Only builds with assertions check these; elsewhere the statements must simply run.
TEST(TreeChecksDeathTest, AHandlerOrAnEditDuringADrawWalk) {
  Stage stage;
  auto pixels = std::make_shared<PixelBuffer>();
  auto& image = stage.add<Image>(std::string("not-decoded.png"), 10.f, 10.f);
  image.onLoad = [](bool) {};
  EXPECT_DEBUG_DEATH(
      {
        Stage::DrawWalk walking(stage);
        image.setPixels(pixels);
      },
      "onLoad handler ran during a draw walk");
  EXPECT_DEBUG_DEATH(
      {
        Stage::DrawWalk walking(stage);
        stage.add<Group>();
      },
      "the tree changed during a draw walk");
}

TEST(TreeChecks, ADetachedChildMovesToANewParent) {
  Group first, second;
  Group& child = first.add<Group>();
  second.insert(child.detach());
  EXPECT_EQ(child.parent(), &second);
  EXPECT_EQ(first.numChildren(), 0u);
}

}  // namespace
}  // namespace drn

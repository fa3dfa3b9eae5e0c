// A tile far down a cached list: the first frames pass over it without touching it, and once it
// is scrolled to it shows its own picture and labels and a tap opens its own item.
#include <gtest/gtest.h>

#include "platform/display/render_entries.h"
#include "tests/screens/screens_fixture.h"
#include "tools/sample-shop/sample_listing.h"

namespace drn {
namespace {

using test::TestApp;

bool rendered(Text& text) {
  return text.rendererData && entryIn<TextEntry>(text.rendererData).texture;
}

TEST(FarTile, ShowsItsOwnPictureAndLabelsOnceScrolledToAndOpensItsOwnItem) {
  shop::SampleShop shop;
  const std::string dir = test::firstLaunch(shop);
  TestApp t({.dataDir = dir, .sharedShop = &shop});
  t.toDashboard();
  ASSERT_TRUE(t.log().contains("Es igual, no descargar nada"));
  ASSERT_TRUE(t.waitFor([&] { return t.p().display.pendingWork() == 0; }));
  t.p().display.render();

  const int last = shop.itemCount();
  auto* picture = dynamic_cast<Image*>(t.find("shopItem" + std::to_string(last)));
  Text* name = test::textNamed(t, "name" + std::to_string(last));
  Text* price = test::textNamed(t, "price" + std::to_string(last));
  ASSERT_TRUE(picture && name && price);
  ASSERT_GT(picture->contentBounds().y, 4 * test::listOf(t).height())
      << "the last tile must lie beyond the far margin of the first screen";
  EXPECT_FALSE(picture->rendererData) << "the walk looked at a tile far below the screen";
  EXPECT_FALSE(name->rendererData);

  test::bringTileIntoView(t, last);
  t.p().display.render();
  ASSERT_TRUE(t.waitFor([&] { return picture->state() == Image::State::Ready; }));
  t.p().display.render();
  EXPECT_TRUE(entryIn<PictureEntry>(picture->rendererData).hasPixels());
  EXPECT_TRUE(rendered(*name));
  EXPECT_TRUE(rendered(*price));
  EXPECT_EQ(name->text(), shop::sampleItems()[last - 1].name);

  test::tapTile(t, last);
  test::settle(t);
  EXPECT_EQ(test::overlayName(t), "itemOverlay");
  EXPECT_EQ(t.state().i, last);
}

}  // namespace
}  // namespace drn

// Listings no shop should send: nulls in every place, thousands of items, huge or hostile text,
// and nesting deep enough to overflow a recursive decoder.
#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "platform/scene/scene_manager.h"
#include "platform/scroll/scroll_view.h"
#include "tests/reliability/reliability_helpers.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using test::TestApp;

// Name and cost go into the JSON unescaped, so a caller can pass escape sequences or broken bytes.
// The cost is also unquoted: 800 becomes a number, and a caller wanting a string must bring its
// own quotes.
std::string entry(const std::string& name, int picture, const std::string& cost = "800") {
  return R"({"item":{"name":")" + name + R"(","type":"Outfit","images":{"background":"{{origin}}/images/)" +
         std::to_string(picture) + R"(/background.png","fbackground":null}},"store":{"cost":)" +
         cost + "}}";
}

TEST(BadListing, NullsInEveryPlaceLeaveHolesAndTheRestBuilds) {
  TestApp t;
  t.shop().setListingOverride(std::string(R"({"status":null,"data":[
    null,
    {"item":null,"store":null},
    {"item":{"name":null,"type":null,"images":{"background":null,"fbackground":null}},"store":{"cost":null}},
    {"item":{"images":null}},
    )") + entry("Whole", 5) + "]}");
  t.toDashboard();
  ASSERT_NE(t.state().cata, nullptr);
  ASSERT_TRUE(t.waitForTiles());
  const AppState& s = t.state();
  // Entries without a name still count towards the size, so each tile keeps the number of its
  // place in the listing, from 1: the whole item is at 5, not at 1.
  ASSERT_EQ(s.tableName.size(), 5u);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_FALSE(s.tableImageBackground.has(k)) << k;
    EXPECT_FALSE(s.tableName.has(k)) << k;
    EXPECT_FALSE(s.tableVBucks.has(k)) << k;
    // No address, no request: the slot stays as it was made.
    EXPECT_NE(t.find("ghostBox" + std::to_string(k)), nullptr) << k;
    EXPECT_EQ(t.find("shopItem" + std::to_string(k)), nullptr) << k;
  }
  EXPECT_EQ(s.tableName.at(5)->shown(), "Whole");
  auto* picture = dynamic_cast<Image*>(t.find("shopItem5"));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(test::tilePictureSound(*picture, t.p().display.metrics()));
  EXPECT_TRUE(t.p().native.alerts().empty());
}

TEST(BadListing, DocumentsWithoutAUsableDataListEndInTheAlert) {
  // In turn: a null document, a null list, a list of the wrong type, an empty body and a document
  // cut short. Each gets its own app, so the alert count starts from zero.
  for (const char* body : {"null", R"({"data":null})", R"({"data":"items"})", "", "{"}) {
    TestApp t;
    t.shop().setListingOverride(std::string(body));
    t.toDashboard();
    EXPECT_TRUE(t.log().contains("Listing error: ")) << body;
    EXPECT_EQ(t.p().native.alerts().size(), 1u) << body;
    EXPECT_FALSE(t.log().contains("Es diferente")) << body;
  }
}

// Two thousand items, their pictures repeating the shop's 24: every tile is made, each picture
// lands in its own tile, and the list is as long as its tiles. The pictures come from a plain
// loopback server, which spares the test two thousand TLS handshakes.
TEST(BadListing, TwoThousandItemsAllGetTheirTiles) {
  constexpr int kItems = 2000;
  // Declared before the app so that it is destroyed after it: the app's data lives in this
  // directory.
  test::MemoryDataDir dir;
  ASSERT_FALSE(dir.path().empty());
  TestApp t({.dataDir = dir.path()});
  const int pictures = t.shop().itemCount();
  std::vector<std::string> bodies;
  for (int n = 1; n <= pictures; ++n) bodies.push_back(t.shop().pictureBody(n, "background"));
  // The handler reads the bodies by reference. They are filled before the server starts and
  // declared before it, so they do not change while it serves and they outlive it. Picture n is at
  // index n - 1.
  test::LoopbackServer pictureHost([&](httplib::Server& s) {
    s.Get(R"(/(\d+)\.png)", [&](const httplib::Request& req, httplib::Response& res) {
      res.set_content(bodies.at(std::stoi(req.matches[1].str()) - 1), "image/png");
    });
  });
  std::string body = R"({"data":[)";
  for (int k = 1; k <= kItems; ++k) {
    if (k > 1) body += ',';
    // Picture numbers run from 1 and wrap: with 24 pictures, item 24 gets picture 24 and item 25
    // gets picture 1 again.
    body += R"({"item":{"name":"Item )" + std::to_string(k) + R"(","images":{"background":")" +
            pictureHost.origin() + "/" + std::to_string((k - 1) % pictures + 1) +
            R"(.png"}},"store":{"cost":)" + std::to_string(k) + "}}";
  }
  body += "]}";
  t.shop().setListingOverride(body);
  t.toDashboard();
  ASSERT_EQ(t.state().tableName.size(), static_cast<size_t>(kItems));
  ASSERT_TRUE(t.waitForTiles(180000));
  // Items 24 and 25 lie on either side of the first wrap of the picture numbers; the others are
  // the two ends and one from the middle.
  for (int k : {1, 24, 25, 999, kItems}) {
    auto* picture = dynamic_cast<Image*>(t.find("shopItem" + std::to_string(k)));
    ASSERT_NE(picture, nullptr) << k;
    EXPECT_EQ(picture->path(), t.tempDir() + "/" + ImageCache::tileFile(k)) << k;
    EXPECT_EQ(dynamic_cast<Text*>(t.find("name" + std::to_string(k)))->text(),
              "Item " + std::to_string(k));
  }
  // Compares each tile's file byte for byte with the picture its item asked for. Comparing inside
  // ASSERT_TRUE keeps the image bytes out of a failure message.
  for (int k = 1; k <= kItems; ++k)
    ASSERT_TRUE(test::slurp(test::fs::path(t.tempDir()) / ImageCache::tileFile(k)) ==
                bodies[(k - 1) % pictures])
        << k;
  const float w = t.state().common.fullw;
  // Each tile takes w + 5, the last has no gap after it (- 5), and w / 2 + 5 is left at the
  // bottom. With w = 100 that is 210000 - 5 + 55 = 210050.
  EXPECT_NEAR(t.state().scrollView->contentHeight(), kItems * (w + 5) - 5 + w / 2 + 5, 1.0f);
}

TEST(BadListing, HugeAndHostileTextIsShownAsItStandsWithoutHarm) {
  // The control text is built with its length, 17, because it holds a zero byte at which a plain C
  // string would end. In the last case the literal is split before "evil", since its e would
  // otherwise be read as a further hex digit of the escape.
  struct Case {
    const char* label;
    std::string jsonName;  // as it stands in the document
    std::string shown;     // as the tile holds it
  } cases[] = {
      {"10,000 characters", std::string(10000, 'W'), std::string(10000, 'W')},
      {"control characters", R"(a\u0000b\u0001\u0007\u001b[31mc\td\r\ne\u007f)",
       std::string("a\0b\x01\x07\x1b[31mc\td\r\ne\x7f", 17)},
      {"right-to-left override and joiners", R"(\u202eevil\u200d\ufeff)",
       "\xe2\x80\xae" "evil\xe2\x80\x8d\xef\xbb\xbf"},
  };
  for (const auto& c : cases) {
    TestApp t;
    // The same text also goes in as the cost, in quotes, so the price field has to carry it
    // unchanged as well.
    t.shop().setListingOverride(R"({"data":[)" + entry(c.jsonName, 1, "\"" + c.jsonName + "\"") +
                                "]}");
    t.toDashboard();
    ASSERT_NE(t.state().cata, nullptr) << c.label;
    ASSERT_TRUE(t.waitForTiles()) << c.label;
    auto* name = dynamic_cast<Text*>(t.find("name1"));
    ASSERT_NE(name, nullptr) << c.label;
    EXPECT_EQ(name->text(), c.shown) << c.label;
    EXPECT_EQ(t.state().tableVBucks.at(1)->shown(), c.shown) << c.label;
    // The frame with that text on it draws.
    t.p().display.render();
    EXPECT_TRUE(t.p().native.alerts().empty()) << c.label;
  }
}

TEST(BadListing, InvalidUtf8OrALoneSurrogateIsRefusedAsNotJson) {
  // The first three are raw bytes: 0xff and 0xfe never occur in UTF-8, 0xc3 needs a continuation
  // byte but meets the closing quote, and ed a0 80 encodes a surrogate. The fourth is plain ASCII,
  // an escape for a high surrogate with no low one after it.
  for (const std::string& name : {std::string("\xff\xfe bad"), std::string("\xc3"),
                                  std::string("\xed\xa0\x80"), std::string(R"(\ud800)")}) {
    TestApp t;
    t.shop().setListingOverride(R"({"data":[)" + entry(name, 1) + "]}");
    t.toDashboard();
    EXPECT_TRUE(t.log().contains("Listing error: the response is not JSON")) << name;
    EXPECT_EQ(t.p().native.alerts().size(), 1u) << name;
  }
}

// 100,000 levels are refused by the decoder with the alert; 1,000 levels (under its limit) are
// decoded, dumped and dropped without overflowing the stack.
TEST(BadListing, DeepNestingIsRefusedOrWalkedWithoutOverflow) {
  {
    TestApp t;
    // The brackets balance, so the document is well formed and its depth alone is the ground for
    // refusing it.
    t.shop().setListingOverride(R"({"data":[)" + std::string(100000, '[') +
                                std::string(100000, ']') + "]}");
    t.toDashboard();
    EXPECT_TRUE(t.log().contains("Listing error: the response is not JSON"));
    EXPECT_EQ(t.p().native.alerts().size(), 1u);
  }
  {
    TestApp t;
    // The deep value sits under an extra key of the second item, so the first must still get its
    // name and picture.
    t.shop().setListingOverride(R"({"data":[)" + entry("Deep", 1) + R"(,{"item":{"x":)" +
                                std::string(1000, '[') + std::string(1000, ']') + "}}]}");
    t.toDashboard();
    ASSERT_NE(t.state().cata, nullptr);
    EXPECT_EQ(t.state().tableName.size(), 2u);
    EXPECT_TRUE(t.p().native.alerts().empty());
    ASSERT_TRUE(t.waitForTiles());
    EXPECT_NE(t.find("shopItem1"), nullptr);
  }
}

}  // namespace
}  // namespace drn

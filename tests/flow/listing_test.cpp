// The listing request against the sample shop, and what a failed or malformed answer does.
#include <gtest/gtest.h>

#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "platform/scene/scene_manager.h"
#include "shop/response_dump.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

using test::TestApp;

// Looks at what the shop received, not at what the app meant to send, so an extra header or a
// changed query shows up here.
TEST(Listing, RequestHasExactlyThePathQueryAndToken) {
  TestApp t;
  t.toDashboard();
  const shop::RecordedRequest* listing = nullptr;
  // `listing` points into this vector, so it has to stay alive for as long as the pointer is used.
  auto requests = t.shop().requests();
  for (const auto& r : requests)
    if (r.path == "/api/shop/") listing = &r;
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(listing->method, "GET");
  // The braces are expected literally: `{{lang}}` goes out neither replaced nor percent-encoded.
  EXPECT_EQ(listing->target, "/api/shop/?lang={{lang}}");
  EXPECT_EQ(listing->header("Authorization"), t.shop().token());
  for (const auto& [name, value] : listing->headers) {
    std::string n = name;
    // Header names are case-insensitive, so they are compared in lower case. The cast matters
    // because `std::tolower` is undefined for a negative `char`.
    for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(n == "authorization" || n == "host" || n == "accept") << name << ": " << value;
  }
  // Lists with holes where the listing has null featured pictures, positions kept.
  const int n = t.shop().itemCount();
  EXPECT_EQ(static_cast<int>(t.state().tableName.size()), n);
  EXPECT_EQ(static_cast<int>(t.state().tableFeaturedBackground.size()), n);
  int holes = 0;
  // Positions count from 1. A hole still counts in `size()`, which is why the size above equals
  // the item count while `has(k)` is false for some k.
  for (int k = 1; k <= n; ++k) holes += !t.state().tableFeaturedBackground.has(k);
  EXPECT_GT(holes, 0);
  // The token is never logged.
  for (const auto& line : t.log().lines())
    EXPECT_EQ(line.find(t.shop().token()), std::string::npos);
}

// The shop drops the connection, so no body ever reaches the decoder. The exact counts matter as
// much as the texts: one failure must not be reported twice.
TEST(Listing, FailedRequestGivesOneErrorLineAndOneAlertAndNothingElse) {
  TestApp t;
  t.shop().setListingFault(shop::ListingFault::CloseConnection);
  t.toDashboard();
  t.advance(500);
  EXPECT_EQ(t.log().count("Error!"), 1);
  ASSERT_EQ(t.p().native.alerts().size(), 1u);
  const auto& alert = t.p().native.alerts()[0];
  EXPECT_EQ(alert.title, "Check your internet connection");
  EXPECT_EQ(alert.message, "Please check your internet connection.");
  EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
  // Still one request after the extra 500 ms, so the failure has not set off a retry in that time.
  EXPECT_EQ(t.p().http.requestCount(), 1u);
  EXPECT_EQ(t.state().cata, nullptr);
  EXPECT_FALSE(t.log().contains("Es diferente"));
}

// The bodies fail at successive stages: parsing, the type of the root, then the data list, which
// is absent in one body and an object instead of a list in the other. Those last two share one
// message.
TEST(Listing, MalformedBodiesAreReportedAsAFailedListing) {
  struct Case {
    const char* body;
    const char* logged;
  } cases[] = {
      {"<html>not json</html>", "Listing error: the response is not JSON"},
      {"[1,2,3]", "Listing error: the response is not an object"},
      {R"({"status":200})", "Listing error: the response has no data list"},
      {R"({"data":{"a":1}})", "Listing error: the response has no data list"},
  };
  for (const auto& c : cases) {
    // A fresh app for each body, so log lines and alerts from one case cannot satisfy the next.
    TestApp t;
    t.shop().setListingOverride(std::string(c.body));
    t.toDashboard();
    EXPECT_TRUE(t.log().contains(c.logged)) << c.body;
    EXPECT_EQ(t.p().native.alerts().size(), 1u) << c.body;
    EXPECT_FALSE(t.log().contains("Es diferente")) << c.body;
    t.advance(200);  // still running
    EXPECT_EQ(t.p().scenes.currentName(), "mainStore");
  }
}

// Entry 1 is a bare number, entry 2 has only a price, entry 3 has null images and store, entry 4
// is whole. The name list still has size 4, so each later entry keeps its own position.
TEST(Listing, EntriesWithMissingPartsLeaveHoles) {
  TestApp t;
  t.shop().setListingOverride(std::string(R"({"data":[
    7,
    {"store":{"cost":"1,500"}},
    {"item":{"name":"Only name","images":null},"store":null},
    {"item":{"name":"Full","type":"Outfit","images":{"background":"{{origin}}/images/1/background.png"}},"store":{"cost":800}}
  ]})"));
  t.toDashboard();
  const AppState& s = t.state();
  ASSERT_EQ(s.tableName.size(), 4u);
  EXPECT_FALSE(s.tableName.has(1));
  EXPECT_FALSE(s.tableName.has(2));
  // A cost given as text is shown unchanged, comma included; the numeric 800 of entry 4 is also
  // marked as a number.
  EXPECT_EQ(s.tableVBucks.at(2)->shown(), "1,500");
  EXPECT_EQ(s.tableName.at(3)->shown(), "Only name");
  EXPECT_FALSE(s.tableImageBackground.has(3));
  EXPECT_EQ(s.tableVBucks.at(4)->shown(), "800");
  EXPECT_TRUE(s.tableVBucks.at(4)->isNumber);
  EXPECT_EQ(s.tableType.at(4)->shown(), "Outfit");
}

// A big listing is decoded off the event thread: the turn that delivers the response leaves the
// lists to a later turn, and the countdown goes on ticking meanwhile.
TEST(Listing, BigBodyIsDecodedWhileTheLoopGoesOn) {
  constexpr int kEntries = 20000;
  std::string body = R"({"data":[)";
  for (int k = 1; k <= kEntries; ++k) {
    // No picture address, so nothing is downloaded.
    body += (k > 1 ? "," : "") + std::string(R"({"item":{"name":"Item )") + std::to_string(k) +
            R"(","images":{"background":"none"}},"store":{"cost":)" + std::to_string(k) + "}}";
  }
  body += "]}";
  TestApp t;
  // Nothing is in flight before the request starts either, so the request count is needed to tell
  // "finished" from "not yet sent".
  t.shop().setListingOverride(body);
  // Looked at after every turn: the first turn in which the response has been delivered.
  auto delivered = [&] { return t.p().http.requestCount() > 0 && t.p().http.inFlight() == 0; };
  t.start();
  bool caught = false;
  // Steps of 16 ms stop at the first turn that sees the delivery, before a later turn can fill the
  // lists. If the loop runs out first, the `waitFor` below takes over.
  for (int ms = 0; ms < 3100 && !(caught = delivered()); ms += 16) t.advance(16);
  ASSERT_EQ(t.p().scenes.currentName(), "mainStore");
  ASSERT_TRUE(caught || t.waitFor(delivered));
  EXPECT_EQ(t.state().cata, nullptr);
  EXPECT_EQ(t.state().tableName.size(), 0u);

  auto countdown = [&] { return t.state().timerTextNums.get()->text(); };
  // Kept as a copy, so that the text from before the wait can be compared with the text after it.
  const std::string before = countdown();
  t.advance(1000);
  EXPECT_NE(countdown(), before);

  // The lists are checked as soon as `cata` is set, with no further wait, so they must be filled
  // by the time it becomes visible.
  ASSERT_TRUE(t.waitFor([&] { return t.state().cata != nullptr; }));
  ASSERT_EQ(t.state().tableName.size(), static_cast<size_t>(kEntries));
  EXPECT_EQ(t.state().tableName.at(kEntries)->shown(), "Item 20000");
  EXPECT_EQ(t.state().tableVBucks.at(kEntries)->shown(), "20000");
  EXPECT_NE(t.find("ghostBox20000"), nullptr);
}

// The response dump of a long listing reaches the log whole and in order, at once after the
// marker's contents and before the cache's decision, though its lines span many of the log's
// storage blocks.
TEST(Listing, ALongListingsDumpIsLoggedWholeAndInOrder) {
  std::string body = R"({"data":[)";
  constexpr int kItems = 4000;
  for (int k = 1; k <= kItems; ++k) {
    if (k > 1) body += ",";
    body += R"({"item":{"name":"Item )" + std::to_string(k) +
            R"(","type":"outfit","images":{"background":"{{origin}}/images/1/background.png"}},)"
            R"("store":{"cost":)" +
            std::to_string(100 * k) + "}}";
  }
  body += "]}";
  TestApp t;
  t.shop().setListingOverride(body);
  t.toDashboard();
  // This line follows the dump in the log, so once it is there the whole dump can be read.
  ASSERT_TRUE(t.waitForLog("Es diferente, vaciar y descargar"));
  ASSERT_NE(t.state().cata, nullptr);
  std::vector<std::string> dump;
  // The expected lines come from running the same dump over the decoded value. The test therefore
  // checks how the log keeps them, not how they are worded.
  dumpValue(*t.state().cata, [&dump](const std::string& line) { dump.push_back(line); });
  size_t dumpBytes = 0;
  for (const auto& line : dump) dumpBytes += line.size();
  // Guards the test itself: a dump that fitted in one or two blocks would not exercise lines
  // carried across block boundaries.
  ASSERT_GT(dumpBytes, 2 * LogSink::kKeptBlockBytes);

  const std::vector<std::string> lines = t.log().lines();
  size_t at = 0;
  while (at < lines.size() && lines[at] != dump.front()) ++at;
  // Also keeps `lines[at - 1]` in range. If the first dump line was never found, `at` equals the
  // log's size and the length check below fails instead.
  ASSERT_GT(at, 0u) << "the dump's first line is logged, after the marker's contents";
  EXPECT_EQ(lines[at - 1].rfind("Contents of ", 0), 0u) << lines[at - 1];
  ASSERT_LE(at + dump.size(), lines.size());
  for (size_t k = 0; k < dump.size(); ++k) ASSERT_EQ(lines[at + k], dump[k]) << "dump line " << k;
  // The line after the dump must exist before it is read.
  ASSERT_LT(at + dump.size(), lines.size());
  EXPECT_EQ(lines[at + dump.size()], "Es diferente, vaciar y descargar");
}

}  // namespace
}  // namespace drn

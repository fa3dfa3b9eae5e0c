// The history, the wish list and the scheduler's check from the command line, as real processes
// on the real database, with a private session bus and notification daemon.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "history/shop_history.h"
#include "tests/history/history_fixture.h"
#include "tests/support/app_process.h"
#include "tests/support/session_bus.h"
#include "tests/support/test_app.h"

namespace drn::test {
namespace {

// The three entries cover the cases the output must tell apart: a name with quotes and letters
// outside ASCII, an entry without an item.id, and a price that is a JSON string. listingJson puts
// the cost in as it stands, so 1500 arrives as a number and "1,500" keeps its quotes and arrives
// as text.
const std::vector<ListedItem> kListing = {
    {"CID_1", "Ünïcødé \"Ranger\" ★", "Outfit", "1500"},
    {"", "Paper Kite", "Glider", R"("1,500")"},
    {"EID_2", "Lunar Shuffle", "Emote", "500"},
};

// One launch of the app on `dir` against `shop`, its listing recorded.
void recordOnce(shop::SampleShop& shop, const std::string& dir) {
  // The app object lives only until this function returns, so the commands started afterwards read
  // what it left on disk and not a running app's state.
  TestApp t({.dataDir = dir, .sharedShop = &shop});
  t.toDashboard();
  // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
  // expectations.
  ASSERT_TRUE(t.waitFor([&] { return t.state().history->settled(); }));
}

TEST(HistoryCommand, PrintsEveryItemAsJsonAndAsATable) {
  shop::SampleShop shop;
  shop.setListingOverride(listingJson(kListing));
  const std::string dir = makeTempDir("history-cli");
  recordOnce(shop, dir);

  const ProcessRun json = runApp(shop, dir, {"--history", "--json"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  // The whole text is compared, so the order of items and keys counts too. The missing id is
  // printed as null, the numeric price without quotes and the text price with them, and the quotes
  // inside the name are escaped again.
  EXPECT_EQ(
      json.out,
      "[\n"
      " {\"id\": \"CID_1\", \"name\": \"Ünïcødé \\\"Ranger\\\" ★\", \"type\": \"Outfit\", "
      "\"price\": 1500, \"days_seen\": 1, \"listings_seen\": 1, \"first_seen\": "
      "\"2025-12-23\", \"last_seen\": \"2025-12-23\"},\n"
      " {\"id\": null, \"name\": \"Paper Kite\", \"type\": \"Glider\", \"price\": \"1,500\", "
      "\"days_seen\": 1, \"listings_seen\": 1, \"first_seen\": \"2025-12-23\", "
      "\"last_seen\": \"2025-12-23\"},\n"
      " {\"id\": \"EID_2\", \"name\": \"Lunar Shuffle\", \"type\": \"Emote\", \"price\": 500, "
      "\"days_seen\": 1, \"listings_seen\": 1, \"first_seen\": \"2025-12-23\", "
      "\"last_seen\": \"2025-12-23\"}\n"
      "]\n");

  const ProcessRun table = runApp(shop, dir, {"--history"});
  EXPECT_EQ(table.exitCode, 0) << table.err;
  // Columns are padded by characters, not bytes: the first name has 18 characters but 24 bytes in
  // UTF-8, and its type still starts at column 20, under TYPE. Numbers and prices, "1,500" among
  // them, are aligned to the right.
  EXPECT_EQ(table.out,
            "NAME                TYPE    PRICE  DAYS  LISTINGS  FIRST       LAST\n"
            "Ünïcødé \"Ranger\" ★  Outfit   1500     1         1  2025-12-23  2025-12-23\n"
            "Paper Kite          Glider  1,500     1         1  2025-12-23  2025-12-23\n"
            "Lunar Shuffle       Emote     500     1         1  2025-12-23  2025-12-23\n");

  // A data directory with no history yet prints an empty list, and makes no file.
  const std::string empty = makeTempDir("history-none");
  EXPECT_EQ(runApp(shop, empty, {"--history", "--json"}).out, "[]\n");
}

TEST(HistoryCommand, WishesAreAddedAndTakenOffByNameOrId) {
  shop::SampleShop shop;
  shop.setListingOverride(listingJson(kListing));
  const std::string dir = makeTempDir("wishes-cli");
  recordOnce(shop, dir);

  // A wish has to match a known item; one that matches nothing ends with code 1 and leaves the
  // list as it was, as the two-line list below shows.
  const ProcessRun unknown = runApp(shop, dir, {"--wish", "No Such Thing"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("no item named No Such Thing"), std::string::npos) << unknown.err;
  EXPECT_EQ(runApp(shop, dir, {"--wish", "Paper Kite"}).exitCode, 0);
  EXPECT_EQ(runApp(shop, dir, {"--wish", "EID_2"}).exitCode, 0);
  // The wish made with the id EID_2 is listed by the item's name.
  EXPECT_EQ(runApp(shop, dir, {"--wishes"}).out, "Paper Kite\nLunar Shuffle\n");
  EXPECT_EQ(runApp(shop, dir, {"--unwish", "Paper Kite"}).exitCode, 0);
  // Taking off an item a second time is an error, not a silent success.
  const ProcessRun again = runApp(shop, dir, {"--unwish", "Paper Kite"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("not on the wish list"), std::string::npos) << again.err;
  EXPECT_EQ(runApp(shop, dir, {"--wishes"}).out, "Lunar Shuffle\n");
}

// Sets the session bus address for the processes the test starts, and puts it back after.
class BusAddress {
 public:
  explicit BusAddress(const std::string& address) {
    // The value is copied before setenv, because the pointer from getenv may no longer hold the
    // old text once the variable is changed.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~BusAddress() {
    // An empty old_ means there was no address to put back, so the variable is removed instead of
    // being set to an empty string.
    if (old_.empty())
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
      ::setenv("DBUS_SESSION_BUS_ADDRESS", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

TEST(HistoryCheck, OneNotificationNamesTheWishedItemsAndNoneWhenNoneIsInTheShop) {
  shop::SampleShop shop;
  shop.setListingOverride(listingJson(kListing));
  const std::string dir = makeTempDir("check");
  SessionBus bus(makeTempDir("check-bus"));
  ASSERT_TRUE(bus.running());
  ASSERT_TRUE(bus.startNotificationService());
  // Declared after the bus and so destroyed before it: the old address is back in the environment
  // by the time the private bus goes away.
  BusAddress address(bus.address());

  // Nothing wished: recorded, nothing said.
  const ProcessRun quiet = runApp(shop, dir, {"--check"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  EXPECT_TRUE(bus.notifications().empty());
  // No app has run on this directory, so the one listing was recorded by --check itself, which
  // also makes the items known to --wish below.
  EXPECT_EQ(queryNumber(historyFile(dir + "/documents"), "SELECT COUNT(*) FROM listings"), 1);

  ASSERT_EQ(runApp(shop, dir, {"--wish", "Lunar Shuffle"}).exitCode, 0);
  ASSERT_EQ(runApp(shop, dir, {"--wish", "CID_1"}).exitCode, 0);
  const ProcessRun told = runApp(shop, dir, {"--check"});
  EXPECT_EQ(told.exitCode, 0) << told.err;
  // The names come in the listing's order, not the order of wishing: CID_1 was wished last but is
  // printed first.
  EXPECT_EQ(told.out, "Ünïcødé \"Ranger\" ★\nLunar Shuffle\n");
  const auto calls = bus.notifications();
  // Two wished items share one notification; a call for each would make this 2.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("Lunar Shuffle"), std::string::npos) << calls[0];
  EXPECT_NE(calls[0].find("Ranger"), std::string::npos) << calls[0];
  // The same listing, the same day: recorded once.
  EXPECT_EQ(queryNumber(historyFile(dir + "/documents"), "SELECT COUNT(*) FROM listings"), 1);

  // Wished items that are not in today's shop: no notification.
  shop.setListingOverride(listingJson({{"CID_9", "Someone Else", "Outfit", "100"}}));
  const ProcessRun none = runApp(shop, dir, {"--check"});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, "");
  // The count runs over the whole life of the bus, so 1 means that nothing was added to the
  // earlier notification.
  EXPECT_EQ(bus.notifications().size(), 1u);
}

TEST(HistoryCheck, ExitCodesSayWhatWasMissing) {
  shop::SampleShop shop;
  shop.setListingOverride(listingJson(kListing));
  const std::string dir = makeTempDir("check-codes");
  // This first run fills the history, so that Paper Kite can be wished. With nothing wished yet it
  // returns 0, although the test has set up no bus.
  ASSERT_EQ(runApp(shop, dir, {"--check"}).exitCode, 0);
  ASSERT_EQ(runApp(shop, dir, {"--wish", "Paper Kite"}).exitCode, 0);
  {
    // The path lies in the test's own directory and no socket is made there, so connecting fails
    // whatever bus the machine has.
    BusAddress nowhere("unix:path=" + dir + "/no-bus-here");
    const ProcessRun run = runApp(shop, dir, {"--check"});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    // The wished items are printed even when the notification cannot be delivered.
    EXPECT_EQ(run.out, "Paper Kite\n");
    EXPECT_NE(run.err.find("no session bus answers"), std::string::npos) << run.err;
  }
  {
    // This bus runs, but startNotificationService is not called on it: a bus without the service
    // gives 5, where no bus at all gives 4.
    SessionBus bus(makeTempDir("check-codes-bus"));
    ASSERT_TRUE(bus.running());
    BusAddress address(bus.address());
    const ProcessRun run = runApp(shop, dir, {"--check"});
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_NE(run.err.find("no notification service"), std::string::npos) << run.err;
  }
  shop.setListingFault(shop::ListingFault::HttpStatus, 503);
  const ProcessRun failed = runApp(shop, dir, {"--check"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find("HTTP status 503"), std::string::npos) << failed.err;
}

// The app holds its data directory; --check takes no lock, and both write the same database.
TEST(HistoryCheck, RunsBesideTheAppOnTheSameDatabase) {
  shop::SampleShop shop;
  TestApp t({.sharedShop = &shop});
  // Made before the app is driven to the dashboard and finished only after its history has
  // settled, so the two runs can overlap on the file.
  test::AppProcess check(test::AppProcess::withShop(shop, t.dataDir(), {"--check"}));
  t.toDashboard();
  ASSERT_TRUE(t.waitFor([&] { return t.state().history->settled(); }));
  const ProcessRun run = check.finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string path = historyFile(t.documentsDir());
  // The app's clock stands on 2025-12-23; the check's is the machine's: two days, two listings.
  EXPECT_EQ(queryNumber(path, "SELECT COUNT(*) FROM listings"), 2);
  // Each listing stores one entry per item, even when both hold the same items, so N items in the
  // shop give 2N rows.
  EXPECT_EQ(queryNumber(path, "SELECT COUNT(*) FROM entries"), 2 * shop.itemCount());
  EXPECT_TRUE(t.state().history->available());
}

}  // namespace
}  // namespace drn::test

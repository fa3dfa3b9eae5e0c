// The app records every listing that arrives into the history database, off the event thread.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "history/history_db.h"
#include "history/shop_history.h"
#include "tests/history/history_fixture.h"
#include "tests/support/test_app.h"

namespace drn::test {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kDayMs = 86400000;

// EID_2 is in both days' listings, with its price going from 500 to 600; the other items appear on
// one day only. Three items and two items, with one shared, make the four expected below.
const std::vector<ListedItem> kFirstDay = {
    {"CID_1", "Ünïcødé Ranger ★", "Outfit", "1500"},
    {"", "Paper Kite", "Glider", R"("1,500")"},
    {"EID_2", "Lunar Shuffle", "Emote", "500"},
};
const std::vector<ListedItem> kSecondDay = {
    {"EID_2", "Lunar Shuffle", "Emote", "600"},
    {"CID_3", "日本語の名前", "Outfit", "800"},
};

// Runs the app once with its clock starting at `utcMs`, and waits until the history has settled so
// that the listing is on disk before the app object is destroyed.
void launchWith(shop::SampleShop& shop, const std::string& dir, int64_t utcMs) {
  TestApp t({.dataDir = dir, .sharedShop = &shop, .utcStartMs = utcMs});
  t.toDashboard();
  ASSERT_TRUE(t.waitFor([&] { return t.state().history->settled(); }));
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value. When the file
// does not open, the failure is noted and an empty list returned, so callers must check the size
// before indexing.
std::vector<HistoryItem> itemsIn(const std::string& documents) {
  auto opened = HistoryDb::open(historyFile(documents), false, 0);
  EXPECT_TRUE(opened.db) << opened.notice;
  return opened.db ? opened.db->items() : std::vector<HistoryItem>{};
}

TEST(HistoryRecord, ListingsOfTwoDaysReadBackExactlyAndOnceADay) {
  shop::SampleShop shop;
  const std::string dir = makeTempDir("history");
  const int64_t day1 = 1766491200000;  // 2025-12-23 12:00 UTC
  shop.setListingOverride(listingJson(kFirstDay));
  launchWith(shop, dir, day1);
  // One hour after noon is still 2025-12-23, so this launch adds no listing; the one 24 hours
  // after noon falls on 2025-12-24 and does.
  launchWith(shop, dir, day1 + 3600000);  // the same listing, the same day: not again
  shop.setListingOverride(listingJson(kSecondDay));
  launchWith(shop, dir, day1 + kDayMs);

  const std::string documents = dir + "/documents";
  EXPECT_EQ(queryNumber(historyFile(documents), "SELECT COUNT(*) FROM listings"), 2);
  const auto items = itemsIn(documents);
  ASSERT_EQ(items.size(), 4u);
  // Most recently seen first, in the listing's order.
  EXPECT_EQ(items[0].name, "Lunar Shuffle");
  // The item carries the price of its latest listing, 600, while its days and listings are counted
  // over both.
  EXPECT_EQ(items[0].price->number, 600);
  EXPECT_EQ(items[0].daysSeen, 2);
  EXPECT_EQ(items[0].listingsSeen, 2);
  EXPECT_EQ(items[0].firstSeen, "2025-12-23");
  EXPECT_EQ(items[0].lastSeen, "2025-12-24");
  EXPECT_EQ(items[1].name, "日本語の名前");
  EXPECT_EQ(items[2].name, "Ünïcødé Ranger ★");
  EXPECT_EQ(items[2].itemId, "CID_1");
  EXPECT_EQ(items[3].name, "Paper Kite");
  // An entry without an item.id is still kept as an item of its own, with the id left unset.
  EXPECT_FALSE(items[3].itemId);
  ASSERT_TRUE(items[3].price);
  // A price that came as text is kept as text, comma included, and not turned into a number.
  EXPECT_FALSE(items[3].price->isNumber);
  EXPECT_EQ(items[3].price->text, "1,500");
  EXPECT_EQ(items[3].daysSeen, 1);
}

// A process killed in the middle of a listing's transaction leaves the file as it was before.
TEST(HistoryRecord, AKillDuringAWriteLeavesTheListingOutWhole) {
  const std::string dir = makeTempDir("history-kill");
  const std::string path = dir + "/" + kHistoryFileName;
  // Builds a listing of `items` entries numbered from 1, priced 100, 200, 300 and so on. Equal
  // numbers give equal keys, so a longer listing contains the items of a shorter one.
  auto listing = [](int64_t at, int items) {
    ListingRecord r;
    r.arrivedAtMs = at;
    for (int k = 1; k <= items; ++k)
      r.entries.push_back({k, "id:I" + std::to_string(k), "I" + std::to_string(k),
                           "Item " + std::to_string(k), "Outfit", "https://p/x.png",
                           ListedPrice{true, 100.0 * k, {}}});
    return r;
  };
  {
    // The inner scope closes this connection before the fork, since an SQLite connection must not
    // be carried into a child process.
    auto opened = HistoryDb::open(path, true, 0);
    ASSERT_TRUE(opened.db);
    ASSERT_TRUE(opened.db->record(listing(1766491200000, 3)).written);
  }
  // The child writes one byte here from inside its open transaction, which tells the parent when
  // to kill it.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto opened = HistoryDb::open(path, true, 0);
    // The child leaves through _exit on each path, so it never returns into the test runner or
    // runs the parent's cleanup a second time.
    if (!opened.db) ::_exit(2);
    opened.db->record(listing(1766491200000 + kDayMs, 500), [&] {
      // Everything is written but not committed: the test kills the process here.
      (void)::write(ready[1], "w", 1);
      // pause returns after a handled signal, so the loop keeps the transaction open until SIGKILL
      // arrives.
      for (;;) ::pause();
    });
    ::_exit(3);
  }
  char c = 0;
  // Blocks until the child's byte arrives; killing it earlier could hit the process before it had
  // written anything.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  // Waiting for the child makes sure it is gone, and its file locks with it, before the database
  // is opened again.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  auto opened = HistoryDb::open(path, true, 0);
  ASSERT_TRUE(opened.db) << opened.notice;
  // An empty notice shows that the interrupted write is undone without the file being reported as
  // damaged.
  EXPECT_TRUE(opened.notice.empty()) << opened.notice;
  EXPECT_EQ(opened.db->items().size(), 3u);
  EXPECT_EQ(queryNumber(path, "SELECT COUNT(*) FROM entries"), 3);
  // And the next listing goes in whole.
  EXPECT_TRUE(opened.db->record(listing(1766491200000 + kDayMs, 500)).written);
  // Entries are counted per listing: 3 from the first and 500 from this one, although I1 to I3 are
  // in both.
  EXPECT_EQ(queryNumber(path, "SELECT COUNT(*) FROM entries"), 503);
}

// A file that is no database is moved aside with one log line, and a new one started; one of a
// newer schema is left alone and the history is off; the app runs the same in both.
TEST(HistoryRecord, DamagedAndNewerFilesNeverStopTheApp) {
  shop::SampleShop shop;
  for (const bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "damaged" : "newer");
    TestApp t({.sharedShop = &shop});
    // The app object comes first because it supplies the directory; the bad file is put there
    // before toDashboard drives the launch.
    const std::string path = historyFile(t.documentsDir());
    if (damaged) {
      std::ofstream(path, std::ios::binary) << std::string(8192, 'x');
    } else {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      // A valid database whose user_version is 7 plays the newer schema.
      sqlite3_exec(db, "CREATE TABLE future(x); PRAGMA user_version = 7", nullptr, nullptr,
                   nullptr);
      sqlite3_close(db);
    }
    // Taken before the launch, to show afterwards that the newer file kept its size.
    const auto before = fs::file_size(path);
    t.toDashboard();
    ASSERT_TRUE(t.waitFor([&] { return t.state().history->settled(); }));
    EXPECT_EQ(t.state().tableName.size(), shop.itemCount());
    int historyLines = 0, asideLines = 0;
    t.log().forEachSince(0, [&](std::string_view line) {
      // rfind with position 0 matches only at the start of the line. Both cases must log exactly
      // one such line.
      if (line.rfind("history: ", 0) == 0) ++historyLines;
      if (line.find("moved aside to " + path + ".corrupt-") != std::string::npos) ++asideLines;
    });
    EXPECT_EQ(historyLines, 1);
    if (damaged) {
      EXPECT_EQ(asideLines, 1);
      int aside = 0;
      for (const auto& e : fs::directory_iterator(t.documentsDir()))
        if (e.path().filename().string().rfind("history.sqlite3.corrupt-", 0) == 0) ++aside;
      // The name's ending varies, so files are counted by prefix; exactly one may have been set
      // aside.
      EXPECT_EQ(aside, 1);
      // The replacement database is already in use in the same launch and holds the shop's whole
      // listing.
      EXPECT_EQ(queryNumber(path, "SELECT COUNT(*) FROM entries"), shop.itemCount());
    } else {
      EXPECT_FALSE(t.state().history->available());
      EXPECT_EQ(fs::file_size(path), before);
      EXPECT_EQ(queryNumber(path, "PRAGMA user_version"), 7);
    }
  }
}

}  // namespace
}  // namespace drn::test

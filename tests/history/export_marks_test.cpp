// The export's tiles carry the history's marks: a star for a wished item, "NEW" for an item not
// seen on an earlier UTC day.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/export/export_layout.h"
#include "history/history_db.h"
#include "tests/history/history_fixture.h"
#include "tests/support/app_process.h"
#include "tests/support/temp_dir.h"

namespace drn::test {
namespace {

namespace fs = std::filesystem;

// Three plain grey pictures: nothing in them looks like a mark.
std::string greyFixture(const std::string& dir) {
  fs::create_directories(dir);
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> s(
      SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ABGR8888), SDL_FreeSurface);
  // Grey 128 differs from the gold and the red counted below by at least 68 in every channel, well
  // over the tolerance of 40, so the picture cannot be counted as a mark.
  SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, 128, 128, 128));
  IMG_SavePNG(s.get(), (dir + "/grey.png").c_str());
  std::string json = R"({"data":[)";
  for (int k = 0; k < 3; ++k)
    json += std::string(k ? "," : "") + R"({"item":{"id":"ID)" + std::to_string(k) +
            R"(","name":"Item )" + std::to_string(k) +
            R"(","images":{"background":"{{origin}}/fixture/grey.png"}},"store":{"cost":100}})";
  // The temporary stream closes at the end of this statement, so the listing is complete on disk
  // before the function returns.
  std::ofstream(dir + "/listing.json") << json << "]}";
  return dir;
}

struct Shot {
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> s{nullptr, SDL_FreeSurface};
  // Pixels of the content-unit rectangle within `tolerance` of the colour.
  int count(float x, float y, float w, float h, int r, int g, int b, int tolerance = 40) const {
    // The rectangle comes in content units and is scaled to pixels here. Nothing clips it, so it
    // must lie inside the image.
    const float k = ExportLayout::kScale;
    int n = 0;
    for (int py = int(y * k); py < int((y + h) * k); ++py)
      for (int px = int(x * k); px < int((x + w) * k); ++px) {
        // Rows are stepped by `pitch`, which may exceed width times 4. ABGR8888 puts red, green
        // and blue in bytes 0, 1 and 2 on a little-endian machine.
        const auto* p = static_cast<const uint8_t*>(s->pixels) + py * s->pitch + px * 4;
        n += std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
             std::abs(p[2] - b) <= tolerance;
      }
    return n;
  }
};

// The three items cover different combinations: item 0 was seen before and has no mark, item 1 is
// wished and unseen so it has both, and item 2 is only new.
TEST(ExportMarks, AWishedItemHasItsStarAndAnItemNotSeenBeforeIsNew) {
  const std::string dir = makeTempDir("export-marks");
  shop::SampleShopOptions options;
  options.fixtureDir = greyFixture(dir + "/fixture");
  shop::SampleShop shop(options);
  const std::string data = dir + "/data";
  fs::create_directories(data + "/documents");
  {
    // Item 0 was in the shop a month ago; item 1 is wished.
    auto opened = HistoryDb::open(historyFile(data + "/documents"), true, 0);
    ASSERT_TRUE(opened.db);
    ListingRecord earlier;
    // Thirty days are 2,592,000,000 ms, more than a 32-bit int holds, hence the `int64_t` in the
    // product.
    earlier.arrivedAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count() -
                          int64_t(30) * 86400000;
    // The key has to match the one the app derives for the listing's `ID0`, or item 0 would count
    // as unseen.
    earlier.entries.push_back({1, "id:ID0", "ID0", "Item 0", {}, {}, ListedPrice{true, 100, {}}});
    ASSERT_TRUE(opened.db->record(earlier).written);
    ASSERT_TRUE(opened.db->setWish("id:ID1", true, 0));
  }
  const std::string file = dir + "/shop.png";
  // The seeding block has ended, so `opened` is destroyed before the app's process starts on the
  // same data folder.
  const ProcessRun run = runApp(shop, data, {"--export-shop", file, "--columns", "3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  Shot shot;
  if (SDL_Surface* raw = IMG_Load(file.c_str())) {
    // Converted whatever format the PNG loads in, because `count` reads fixed byte positions.
    shot.s.reset(SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0));
    SDL_FreeSurface(raw);
  }
  ASSERT_TRUE(shot.s);
  // Must agree with the three items and the `--columns 3` above, or the corners sampled would
  // belong to other places.
  const ExportLayout layout(3, 3);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("tile " + std::to_string(k));
    const Point at = layout.tileTopLeft(k);
    // Marks are sought in corners 15% of a tile wide: gold at the top right, red at the top left.
    const float corner = 0.15f * ExportLayout::kTile;
    const int gold =
        shot.count(at.x + ExportLayout::kTile - corner, at.y, corner, corner, 255, 196, 0);
    const int red = shot.count(at.x, at.y, corner, corner, 214, 32, 48);
    // Comparing the two truths checks absence as well: a star on tile 0 or 2 fails just as a
    // missing one on tile 1 does.
    EXPECT_EQ(gold > 20, k == 1) << gold;
    EXPECT_EQ(red > 20, k != 0) << red;
  }
  // The export's listing is recorded too.
  EXPECT_EQ(queryNumber(historyFile(data + "/documents"), "SELECT COUNT(*) FROM listings"), 2);
}

}  // namespace
}  // namespace drn::test

// `drenlowe --export-shop` run as a process against a loopback shop: the pictures it writes, the
// cache it leaves for the app, and its failures.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/export/export_command_line.h"
#include "app/export/export_header.h"
#include "app/export/export_layout.h"
#include "app/host_options.h"
#include "context/config.h"
#include "platform/files/directory_lock.h"
#include "platform/host/app_directories.h"
#include "platform/host/command_line.h"
#include "tests/support/app_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app.h"

namespace drn {
namespace {

namespace fs = std::filesystem;
using shop::PictureFault;
using shop::SampleShop;
using test::ProcessRun;
using test::runApp;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// Distinct, mid-bright colours: black ink and white ink both stand out on them.
const Rgb kColours[] = {{220, 60, 60},  {60, 190, 80},  {70, 110, 230}, {230, 170, 40},
                        {170, 70, 210}, {40, 190, 190}, {200, 120, 150}};

// A fixture folder: one plain-coloured picture per colour, and a listing of `items` entries whose
// item k (from 0) shows colour k modulo the palette, named "Item k" unless `names` has a k-th.
std::string makeFixture(const std::string& dir, int items,
                        const std::vector<std::string>& names = {}) {
  fs::create_directories(dir);
  for (size_t c = 0; c < std::size(kColours); ++c) {
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> s(
        SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ABGR8888), SDL_FreeSurface);
    SDL_FillRect(s.get(), nullptr,
                 SDL_MapRGB(s->format, kColours[c].r, kColours[c].g, kColours[c].b));
    IMG_SavePNG(s.get(), (dir + "/c" + std::to_string(c) + ".png").c_str());
  }
  std::string json = "{\"status\":200,\"data\":[";
  for (int k = 0; k < items; ++k) {
    if (k) json += ",";
    const std::string name =
        static_cast<size_t>(k) < names.size() ? names[k] : "Item " + std::to_string(k);
    json += "{\"item\":{\"name\":\"" + name +
            "\",\"images\":{\"background\":\"{{origin}}/fixture/c" +
            std::to_string(k % std::size(kColours)) +
            ".png\"}},\"store\":{\"cost\":" + std::to_string(100 * (k + 1)) + "}}";
  }
  std::ofstream(dir + "/listing.json") << json << "]}";
  return dir;
}

struct Picture {
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> s{nullptr, SDL_FreeSurface};
  int width() const { return s ? s->w : 0; }
  int height() const { return s ? s->h : 0; }
  Rgb at(int x, int y) const {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2]};
  }
  // Pixels of the content-unit rectangle whose channels sum to under `dark` or over `bright`.
  int count(float x, float y, float w, float h, bool (*ink)(const Rgb&)) const {
    const float k = ExportLayout::kScale;
    int n = 0;
    for (int py = int(y * k); py < int((y + h) * k); ++py)
      for (int px = int(x * k); px < int((x + w) * k); ++px) n += ink(at(px, py));
    return n;
  }
};

Picture load(const std::string& path) {
  Picture p;
  if (SDL_Surface* raw = IMG_Load(path.c_str())) {
    p.s.reset(SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0));
    SDL_FreeSurface(raw);
  }
  return p;
}

bool near(const Rgb& a, const Rgb& b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}
bool blackInk(const Rgb& c) {
  return c.r + c.g + c.b < 120;
}
bool whiteInk(const Rgb& c) {
  return c.r + c.g + c.b > 640;
}

// Tile k of a picture, in content units: the middle of its picture, above the bands, has the
// item's colour; its name band has black ink and its price band white ink (the dashboard's bands
// lie 116.5 and 144.5 units below the tile's centre).
void expectTile(const Picture& p, const ExportLayout& layout, int k, const Rgb& colour,
                bool withPicture = true) {
  const Point at = layout.tileTopLeft(k);
  const float scale = ExportLayout::kScale;
  const Rgb middle = p.at(int((at.x + 160) * scale), int((at.y + 100) * scale));
  if (withPicture)
    EXPECT_TRUE(near(middle, colour))
        << "tile " << k << " shows " << middle.r << "," << middle.g << "," << middle.b;
  else
    EXPECT_FALSE(near(middle, colour)) << "tile " << k << " shows the picture";
  EXPECT_GT(p.count(at.x + 10, at.y + 264, 300, 24, blackInk), 100) << "name ink, tile " << k;
  EXPECT_GT(p.count(at.x + 10, at.y + 294, 300, 20, whiteInk), 100) << "price ink, tile " << k;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ShopExport : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::makeTempDir("export"); }
  // A shop serving a fixture listing of `items` entries.
  SampleShop& fixtureShop(int items, const std::vector<std::string>& names = {}) {
    shop::SampleShopOptions options;
    options.fixtureDir = makeFixture(dir_ + "/fixture", items, names);
    shop_ = std::make_unique<SampleShop>(options);
    return *shop_;
  }
  std::string out(const std::string& name) {
    fs::create_directories(dir_ + "/out");
    return dir_ + "/out/" + name;
  }
  std::string dataDir() const { return dir_ + "/data"; }

  std::string dir_;
  std::unique_ptr<SampleShop> shop_;
};

TEST_F(ShopExport, DrawsEveryTileAtItsGridPlaceWithItsPictureAndTexts) {
  SampleShop& shop = fixtureShop(5);
  const std::string file = out("shop.png");
  ProcessRun run = runApp(shop, dataDir(), {"--export-shop", file, "--columns", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, file + "\n");

  const ExportLayout layout(2, 5);
  Picture p = load(file);
  ASSERT_EQ(p.width(), layout.pixelWidth());
  ASSERT_EQ(p.height(), layout.pixelHeight(0));
  // Two across, three down, the rows of the listing's order.
  EXPECT_EQ(layout.tileTopLeft(1).y, layout.tileTopLeft(0).y);
  EXPECT_GT(layout.tileTopLeft(2).y, layout.tileTopLeft(0).y + ExportLayout::kTile);
  for (int k = 0; k < 5; ++k) expectTile(p, layout, k, kColours[k]);
  // The sixth place is empty; the header band is the brand's blue and carries text.
  const Point empty = layout.tileTopLeft(5);
  EXPECT_TRUE(near(p.at(int((empty.x + 160) * 2), int((empty.y + 160) * 2)), {255, 255, 255}));
  EXPECT_TRUE(near(p.at(p.width() - 10, 10), {37, 140, 187}));
  EXPECT_GT(p.count(60, 5, 200, 40, blackInk), 100);
  EXPECT_EQ(filesIn(dir_ + "/out"), std::vector<std::string>{"shop.png"});
  EXPECT_EQ(run.err.find("pictures"), std::string::npos) << "progress shown off a terminal";
  // It asked the shop for the listing and the pictures alone, and stored no consent choice.
  for (const auto& request : shop.requests())
    EXPECT_TRUE(request.path == "/api/shop/" || request.path.rfind("/fixture/c", 0) == 0)
        << request.path;
  EXPECT_FALSE(fs::exists(dataDir() + "/documents/preferences.txt"));
}

// Rows of the content-unit rectangle that hold at least one pixel of `ink`.
int inkRows(const Picture& p, float x, float y, float w, float h, bool (*ink)(const Rgb&)) {
  const float k = ExportLayout::kScale;
  int rows = 0;
  for (int py = int(y * k); py < int((y + h) * k) && py < p.height(); ++py) {
    bool any = false;
    for (int px = int(x * k); px < int((x + w) * k) && px < p.width() && !any; ++px)
      any = ink(p.at(px, py));
    rows += any;
  }
  return rows;
}

TEST_F(ShopExport, HeaderAndFooterReadAtEveryWidthAndSplitPicturesSayWhichTheyAre) {
  const int perColumn = ExportLayout(1, 1).rowsPerPicture();
  struct Case {
    int columns, items;
  };
  const Case cases[] = {{1, perColumn + 1}, {4, 5}, {12, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    SampleShop& shop = fixtureShop(c.items);
    fs::remove_all(dir_ + "/out");
    ProcessRun run =
        runApp(shop, dataDir(),
               {"--export-shop", out("shop.png"), "--columns", std::to_string(c.columns)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ExportLayout layout(c.columns, c.items);
    const float k = layout.headerScale(), w = layout.width();
    for (int n = 0; n < layout.pictureCount(); ++n) {
      SCOPED_TRACE(n);
      const std::string file =
          layout.pictureCount() == 1 ? "shop.png" : "shop-" + std::to_string(n + 1) + ".png";
      Picture p = load(out(file));
      ASSERT_EQ(p.height(), layout.pixelHeight(n));
      // The title, black on the band, stands at least 10 pixels tall when the whole picture is
      // shown 1080 pixels wide.
      const int titleRows = inkRows(p, 0, 0, w / 2, 50 * k, blackInk);
      EXPECT_GE(titleRows * 1080.0 / p.width(), 10) << titleRows << " rows";
      // "1 of N" in white at the band's right end, on split pictures only.
      const int partInk = p.count(w - 100 * k, 5 * k, 95 * k, 40 * k, whiteInk);
      if (layout.pictureCount() > 1)
        EXPECT_GT(partInk, 100);
      else
        EXPECT_EQ(partInk, 0);
      // The countdown's line: the time left and the time the listing was taken.
      EXPECT_GT(inkRows(p, w / 4, 52 * k, w * 3 / 4, 26 * k, blackInk), 8 * k);
      // The footer holds the legal notice and the app's name and version, clear of the last row
      // and of the picture's edges, and a white margin lies below it.
      const float footer = layout.footerTop(n);
      EXPECT_GT(p.count(0, footer, w / 2, layout.footerHeight(), blackInk), 200);
      EXPECT_GT(p.count(w * 0.8f, footer + layout.footerHeight() / 2, w * 0.2f,
                        layout.footerHeight() / 2, blackInk),
                30);
      EXPECT_EQ(inkRows(p, 0, layout.height(n) - ExportLayout::kMargin, w, ExportLayout::kMargin,
                        blackInk),
                0);
      EXPECT_EQ(inkRows(p, 0, footer - ExportLayout::kMargin, w, ExportLayout::kMargin, blackInk),
                0);
      EXPECT_EQ(inkRows(p, w - 1, 0, 1, layout.height(n), blackInk), 0);
    }
  }
}

TEST_F(ShopExport, ALongNameFitsItsCell) {
  const std::string longName = "The Extraordinarily Long Name Of A Legendary Outfit Bundle";
  SampleShop& shop = fixtureShop(2, {longName, "Short"});
  ProcessRun run = runApp(shop, dataDir(), {"--export-shop", out("shop.png")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Picture p = load(out("shop.png"));
  const ExportLayout layout(4, 2);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const Point at = layout.tileTopLeft(k);
    // The name band's rows: ink in the middle, none at the cell's sides.
    EXPECT_GT(p.count(at.x + 20, at.y + 264, 280, 24, blackInk), 100);
    EXPECT_EQ(p.count(at.x, at.y + 262, 6, 28, blackInk), 0);
    EXPECT_EQ(p.count(at.x + ExportLayout::kTile - 6, at.y + 262, 6, 28, blackInk), 0);
  }
}

TEST(ExportTexts, SayTheTimeTakenAndWhichPictureOfHowMany) {
  EXPECT_EQ(takenAtText(1766493296000), "as of 12:34 UTC");  // 2025-12-23 12:34:56 UTC
  EXPECT_EQ(shopDateText(1766493296000), "2025-12-23 UTC");
  EXPECT_EQ(pictureOfText(0, 5), "1 of 5");
  EXPECT_EQ(pictureOfText(4, 5), "5 of 5");
  EXPECT_EQ(pictureOfText(0, 1), "");
}

TEST_F(ShopExport, ShowsDownloadProgressOnATerminal) {
  SampleShop& shop = fixtureShop(3);
  test::AppProcess process(test::AppProcess::withShop(
      shop, dataDir(), {"--export-shop", out("shop.png")}, test::AppProcess::Errors::Terminal));
  ProcessRun run = process.finish();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("\rdrenlowe: pictures 0/3\rdrenlowe: pictures 1/3"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("pictures 3/3"), std::string::npos) << run.err;
}

TEST(ExportCommandLine, TakesItsOptionsOnlyWithTheExport) {
  auto parse = [](const std::vector<std::string>& args) {
    CommandLineResult r = parseCommandLine(args, appHostOptions().commandLineOptions);
    ExportCommandLine e = readExportCommandLine(r.options);
    if (!r.ok()) e.error = r.error;
    return e;
  };
  ExportCommandLine r = parse({"--export-shop", "s.png", "--columns", "12", "--wait"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.requested);
  EXPECT_EQ(r.options.path, "s.png");
  EXPECT_EQ(r.options.columns, 12);
  EXPECT_TRUE(r.options.waitForLock);
  EXPECT_EQ(parse({"--export-shop", "s.png"}).options.columns, 4);
  EXPECT_FALSE(parse({"--headless"}).requested);

  const std::vector<std::string> refused[] = {
      {"--export-shop"},
      {"--export-shop", "s.png", "--columns", "0"},
      {"--export-shop", "s.png", "--columns", "13"},
      {"--export-shop", "s.png", "--columns", "two"},
      {"--export-shop", "s.png", "--columns"},
      {"--columns", "2"},
      {"--wait"},
  };
  for (const auto& args : refused) EXPECT_FALSE(parse(args).ok()) << args.back();
}

TEST_F(ShopExport, SplitsAListingTooTallForOnePictureAtTheBound) {
  const ExportLayout one(1, 1);
  const int perPicture = one.rowsPerPicture();
  ASSERT_LE(ExportLayout(1, perPicture).pixelHeight(0), ExportLayout::kMaxPixels);
  ASSERT_GT(ExportLayout(1, perPicture + 1).height(0) + ExportLayout::kTile,
            ExportLayout::kMaxPixels / ExportLayout::kScale);

  struct Case {
    int items;
    std::vector<std::string> files;
  };
  const Case cases[] = {{perPicture, {"shop.png"}}, {perPicture + 1, {"shop-1.png", "shop-2.png"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    SampleShop& shop = fixtureShop(c.items);
    fs::remove_all(dir_ + "/out");
    ProcessRun run = runApp(shop, dataDir(), {"--export-shop", out("shop.png"), "--columns", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(filesIn(dir_ + "/out"), c.files);
    std::string printed;
    for (const auto& f : c.files) printed += out(f) + "\n";
    EXPECT_EQ(run.out, printed);
    const ExportLayout layout(1, c.items);
    for (size_t k = 0; k < c.files.size(); ++k) {
      Picture p = load(out(c.files[k]));
      EXPECT_LE(p.height(), ExportLayout::kMaxPixels);
      EXPECT_EQ(p.height(), layout.pixelHeight(static_cast<int>(k)));
      // Each picture starts with the next item of the listing.
      const int first = layout.firstItem(static_cast<int>(k));
      expectTile(p, layout, 0, kColours[first % std::size(kColours)]);
    }
  }
}

TEST_F(ShopExport, LeavesTheCacheAsTheAppWouldAndReusesIt) {
  SampleShop shop;
  ProcessRun first = runApp(shop, dataDir(), {"--export-shop", out("a.png")});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const int pictureRequests = static_cast<int>(shop.requests().size());

  // A second export downloads nothing, and neither does the app's next launch.
  ProcessRun second = runApp(shop, dataDir(), {"--export-shop", out("b.png")});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(static_cast<int>(shop.requests().size()), pictureRequests + 1);  // the listing
  test::TestApp app({.dataDir = dataDir(), .sharedShop = &shop});
  app.toDashboard();
  EXPECT_TRUE(app.waitForLog("Es igual, no descargar nada"));
  EXPECT_FALSE(app.log().contains("Es diferente, vaciar y descargar"));
}

TEST_F(ShopExport, FailuresExitNonZeroAndLeaveNoFile) {
  struct Case {
    const char* what;
    std::function<void(SampleShop&)> fault;
    std::string path;  // relative to the output folder
    const char* says;
  };
  const Case cases[] = {
      {"listing error status",
       [](SampleShop& s) { s.setListingFault(shop::ListingFault::HttpStatus, 500); }, "shop.png",
       "HTTP status 500"},
      {"listing not JSON", [](SampleShop& s) { s.setListingFault(shop::ListingFault::NotJson); },
       "shop.png", "not JSON"},
      {"no connection",
       [](SampleShop& s) { s.setListingFault(shop::ListingFault::CloseConnection); }, "shop.png",
       "listing could not be had"},
      {"no items", [](SampleShop& s) { s.setListingOverride("{\"status\":200,\"data\":[]}"); },
       "shop.png", "no items"},
      {"missing folder", nullptr, "missing/shop.png", "cannot write in"},
      {"a folder", nullptr, "taken.png", "is a directory"},
      {"not a PNG name", nullptr, "shop.jpg", "must end in .png"},
  };
  SampleShop shop;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shop.clearFaults();
    shop.setListingOverride(std::nullopt);
    if (c.fault) c.fault(shop);
    fs::remove_all(dir_ + "/out");
    fs::create_directories(out("taken.png"));
    ProcessRun run = runApp(shop, dataDir(), {"--export-shop", out(c.path)});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(filesIn(dir_ + "/out"), std::vector<std::string>{"taken.png"});
  }
}

TEST_F(ShopExport, APictureThatCannotBeHadLeavesItsTileWithoutIt) {
  // Attempts are made back to back, each picture's up to three. A dropped connection may be
  // retried by the HTTP library itself, so only answers that arrive are counted exactly.
  struct Case {
    const char* what;
    PictureFault fault;
    int count;
    int requests;  // 0: not counted
    bool drawn;
  };
  const Case cases[] = {
      {"always 404", PictureFault::NotFound, 0, 3, false},
      {"never a picture", PictureFault::NotPicture, 0, 3, false},
      {"two dropped connections", PictureFault::FailFirst, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleShop& shop = fixtureShop(2);
    shop.setPictureFault("/fixture/c0.png", c.fault, c.count);
    fs::remove_all(dataDir());
    ProcessRun run = runApp(shop, dataDir(), {"--export-shop", out("shop.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    if (c.requests) {
      EXPECT_EQ(shop.requestCount("/fixture/c0.png"), c.requests);
    }
    EXPECT_EQ(run.err.find("1 picture(s) could not be had") != std::string::npos, !c.drawn)
        << run.err;
    Picture p = load(out("shop.png"));
    const ExportLayout layout(4, 2);
    expectTile(p, layout, 0, kColours[0], c.drawn);
    expectTile(p, layout, 1, kColours[1]);
  }
}

TEST_F(ShopExport, WaitsForTheDataDirectoryOnlyWhenAsked) {
  SampleShop shop;
  fs::create_directories(dataDir());
  std::string error;
  // Where the app takes it: the documents directory of the data directory.
  const std::string documents =
      resolveAppDirectories(config::appIdentity(), dataDir(), "").documents;
  fs::create_directories(documents);
  auto held = DirectoryLock::acquire(documents, DirectoryLock::Wait::No, error);
  ASSERT_TRUE(held) << error;

  ProcessRun refused = runApp(shop, dataDir(), {"--export-shop", out("shop.png")});
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.err.find("in use by the running app"), std::string::npos) << refused.err;
  EXPECT_EQ(shop.requests().size(), 0u);

  test::AppProcess waiting(
      test::AppProcess::withShop(shop, dataDir(), {"--export-shop", out("shop.png"), "--wait"}));
  ASSERT_TRUE(waiting.waitForError("waiting for the app"));
  held.reset();
  ProcessRun run = waiting.finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(filesIn(dir_ + "/out"), std::vector<std::string>{"shop.png"});
}

}  // namespace
}  // namespace drn

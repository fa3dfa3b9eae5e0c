#include "app/export/shop_export.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <future>
#include <iostream>
#include <optional>

#include "app/export/band_buffers.h"
#include "app/export/export_header.h"
#include "app/export/export_layout.h"
#include "app/export/export_pictures.h"
#include "app/export/name_fit.h"
#include "app/export/picture_files.h"
#include "app/host_options.h"
#include "history/history_path.h"
#include "history/shop_history.h"
#include "platform/display/display.h"
#include "platform/files/files.h"
#include "platform/host/host.h"
#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/scroll/scroll_view.h"
#include "screens/tiles.h"
#include "shop/image_cache.h"
#include "shop/listing_client.h"

namespace drn {
namespace {

// Nothing here waits on a person: these only bound a shop that never finishes answering, on top
// of the HTTP client's own stall timeout.
constexpr int64_t kListingWaitMs = 5 * 60 * 1000;
constexpr int64_t kPicturesDeadlineMs = 30 * 60 * 1000;
constexpr int64_t kDrawDeadlineMs = 5 * 60 * 1000;
// The pictures are drawn in bands of the content area's height: the display then keeps exactly
// ExportLayout::kScale pixels per unit, whatever the picture's width.
constexpr float kBandUnits = 480;
// Where a picture's page waits until the picture before it is nearly drawn: many screens below.
constexpr float kParkedUnits = 100 * kBandUnits;
// A name keeps this far from its cell's edges, in all: the name band's own inset and a little more.
constexpr float kNameInset = 16;

int fail(const std::string& message) {
  std::cerr << "drenlowe: " << message << "\n";
  return 1;
}

bool endsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

// FILE.png itself, or FILE-1.png, FILE-2.png, ... when there are several.
std::string picturePath(const std::string& path, int p, int count) {
  if (count == 1) return path;
  return path.substr(0, path.size() - 4) + "-" + std::to_string(p + 1) +
         path.substr(path.size() - 4);
}

// Redrawn in place on a terminal; nothing otherwise, where it would only fill a log.
void showProgress(int done, int total) {
  if (total == 0 || !::isatty(STDERR_FILENO)) return;
  std::fprintf(stderr, "\rdrenlowe: pictures %d/%d", done, total);
  if (done == total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

// When the listing arrived (UTC), or why it could not be had.
Result<int64_t> fetchListing(Host& host, AppContext& ctx) {
  std::optional<Result<int64_t>> listing;
  requestListing(ctx.p.http, ctx.s.settings, [&](const HttpResponse& event) {
    const int64_t arrivedAtMs = ctx.p.utc.epochMs();
    // Decoded here: the export has nothing else to do meanwhile.
    Result<Done> built =
        apiCall(ctx, event, event.isError ? json::DecodeResult{} : json::decode(event.body));
    if (built)
      listing = arrivedAtMs;
    else
      listing = built.error();
  });
  if (!host.pumpUntil([&] { return listing.has_value(); }, kListingWaitMs))
    return Error{ErrorKind::Network, "no answer"};
  return *listing;
}

// What the export draws on tile N beyond the dashboard's own tile: its name made to fit the
// cell. A per-tile mark of the export's own goes here too.
void finishTile(AppContext& ctx, int n) {
  const auto& names = ctx.s.names;
  if (static_cast<size_t>(n) > names.size()) return;
  if (auto* name = dynamic_cast<Text*>(names[n - 1].get()))
    fitName(*name, ExportLayout::kTile - kNameInset);
}

// An exported picture's display objects: its page, and the page's tile cells top to bottom.
struct ExportPage {
  Group* page = nullptr;
  std::vector<DisplayObject*> cells;
};

// The tiles of picture `p`, each in a clipping cell of its own that shows just that tile of the
// dashboard's column, placed on the grid. Returns the cells, top to bottom.
std::vector<DisplayObject*> buildTiles(AppContext& ctx, DashboardTiles& tiles, Group& page,
                                       const ExportLayout& layout, int p,
                                       const ExportPictures& pictures) {
  const float w = ExportLayout::kTile;
  std::vector<DisplayObject*> cells;
  for (int k = 0; k < layout.itemsOn(p); ++k) {
    const int n = layout.firstItem(p) + k + 1;
    const Point at = layout.tileTopLeft(k);
    auto cell = std::make_unique<ScrollView>(
        ctx.p.loop, ScrollViewSpec{.centerX = at.x + w / 2, .top = at.y, .width = w, .height = w});
    cell->name = "exportTile" + std::to_string(n);
    auto& placed = static_cast<ScrollView&>(page.insert(std::move(cell)));
    ctx.s.scrollView = placed.handle<ScrollView>();
    tiles.buildCachedTile(n, *ctx.p.files.pathFor(ImageCache::tileFile(n), BaseDir::Temporary));
    if (!pictures.tileReady[n - 1]) tiles.setStatusText(n, "No picture");
    finishTile(ctx, n);
    placed.scrollTo(DashboardTiles::tileCentreY(w, n) - w / 2);
    cells.push_back(&placed);
  }
  ctx.s.scrollView.reset();
  return cells;
}

// Gives what the heaps hold free back to the system, off the event thread: a trim walks every
// heap and takes milliseconds. One at a time; asked for while one runs, it does nothing.
class HeapTrim {
 public:
  ~HeapTrim() {
    if (running_.valid()) running_.wait();
  }
  void start() {
    if (running_.valid() && running_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return;
    running_ = std::async(std::launch::async, [] { malloc_trim(0); });
  }

 private:
  std::future<void> running_;
};

// The band read last, on its way to the encoder: it goes once the next band is drawn, whichever
// picture that band is of.
struct BandInFlight {
  PendingFrame frame;
  int rows = 0;
};

// Hands the band in flight, if any, to the encoder: no picture is ever held whole. Returns an
// error message, empty on success.
std::string encodeBand(BandInFlight& band, int pixelWidth, PictureFiles& files,
                       BandBuffers& buffers) {
  if (!band.frame) return {};
  std::shared_ptr<PixelBuffer> pixels = buffers.free();
  if (!band.frame.take(*pixels) || pixels->width != pixelWidth)
    return "the picture could not be drawn";
  return files.addRows(std::move(pixels), band.rows);
}

// What drawPicture draws: a page of `pixelHeight` rows, into the picture file at `path`.
struct PictureToDraw {
  const ExportPage& page;
  Group* nextPage;  // the page of the picture after, if any
  std::string path;
  int pixelWidth, pixelHeight;
};

// Draws `picture`'s page band by band and starts its file. Its tile cells go, with their pixels,
// once the bands have passed them, so that the display's pixel budget goes to the pictures of the
// bands to come, which residency then asks for while the band before them is drawn and encoded;
// for the last band, the next page (if any) waits just below the screen, so the first pictures of
// the next picture are asked for too. Each band is read back while the next one is drawn, the
// last one while the next picture's first band is: it is left in `inFlight`. Returns an error
// message, empty on success.
std::string drawPicture(Host& host, const PictureToDraw& picture, PictureFiles& files,
                        BandBuffers& buffers, BandInFlight& inFlight, HeapTrim& trim) {
  Group& page = *picture.page.page;
  const std::vector<DisplayObject*>& cells = picture.page.cells;
  Display& display = host.platform().display;
  const ScreenMetrics& m = display.metrics();
  const int bandPixels = static_cast<int>(std::lround(kBandUnits * m.scale));
  size_t passed = 0;  // cells removed so far
  for (int top = 0, band = 0; top < picture.pixelHeight; top += bandPixels, ++band) {
    page.setPosition(m.originX, m.originY - band * kBandUnits);
    for (; passed < cells.size() && cells[passed]->bottomEdge() <= band * kBandUnits; ++passed)
      cells[passed]->removeSelf();
    if (picture.nextPage && top + bandPixels >= picture.pixelHeight)
      picture.nextPage->setPosition(m.originX, m.originY + kBandUnits);
    // Until a frame has drawn every picture the band shows; the next bands' pictures may still be
    // decoding meanwhile.
    if (!host.pumpUntil(
            [&] { return !display.stage().dirty() && display.lastFrameShowedEveryPicture(); },
            kDrawDeadlineMs))
      return "the picture could not be drawn";
    // The band before goes to the encoder first: meanwhile the renderer finishes rasterising this
    // band, which reading it waits for.
    if (std::string error = encodeBand(inFlight, picture.pixelWidth, files, buffers);
        !error.empty())
      return error;
    // The picture before has all its rows now.
    if (band == 0) {
      if (std::string error = files.begin(picture.path, picture.pixelWidth, picture.pixelHeight);
          !error.empty())
        return error;
      // What the picture before freed in the heaps goes back while this one is drawn. Once a
      // picture is enough for the memory bound; beside every band, the trim held the allocator's
      // locks against the drawing and the encoder.
      trim.start();
    }
    // Decodes that came back meanwhile go into their textures while the renderer draws this band,
    // which reading it waits for, rather than in the next band's turn.
    host.platform().loop.runOnce();
    inFlight.frame = display.readPixelsLater();
    inFlight.rows = std::min(bandPixels, picture.pixelHeight - top);
  }
  return {};
}

}  // namespace

int runShopExport(const ShopExportOptions& options, const Settings& settings) {
  if (!endsWithPng(options.path))
    return fail("--export-shop " + options.path + ": the picture's name must end in .png");
  if (std::string why = checkWritableBeside(options.path); !why.empty())
    return fail("--export-shop " + options.path + ": " + why);

  HostOptions hostOptions = appHostOptions();
  hostOptions.headless = true;
  hostOptions.pixelWidth = static_cast<int>(ExportLayout::kTile * ExportLayout::kScale);
  hostOptions.pixelHeight = static_cast<int>(kBandUnits * ExportLayout::kScale);
  hostOptions.dataDir = options.dataDir;
  // The host takes the app's own lock on the data directory, waiting for it when asked to.
  hostOptions.waitForDataDirectory = options.waitForLock;
  hostOptions.onWaitForDataDirectory = [](const std::string& dir) {
    std::cerr << "drenlowe: waiting for the app to let go of " << dir << "\n";
  };
  hostOptions.caFile = settings.caFile;
  // Frames are drawn as soon as a band asks for one; nothing here is paced for a person.
  hostOptions.frameRate = 1000;
  // The export goes through bands of 30 MB and pictures and compressed pieces of a megabyte or
  // more, freed on other threads than made them: mapped on their own, they go back to the system
  // when freed, where the allocator's own rising threshold keeps them in its heaps (the peak of a
  // 12-column export of 2,000 items was 700 MB that way, 400 MB this way).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  try {
    Host host(hostOptions);
    host.log().setEcho(false);
    AppState state;
    state.settings = settings;
    AppContext ctx{host.platform(), state};
    // Kept quiet: the export's standard error says only what the export did.
    ShopHistory history(
        host.platform().loop, historyPath(host.platform().files), [](const std::string&) {},
        [&utc = host.platform().utc] { return utc.epochMs(); });
    state.history = &history;
    // The dashboard's tiles at their reference width, centred in their cells.
    state.common.fullw = ExportLayout::kTile;
    state.common.centerX = ExportLayout::kTile / 2;
    DashboardTiles tiles(ctx, {});
    tiles.showNewMarks = true;
    ImageCache cache(ctx, tiles);

    cache.prepareMarker();
    const Result<int64_t> listing = fetchListing(host, ctx);
    if (!listing) return fail("the shop's listing could not be had: " + listing.message());
    const int count = static_cast<int>(state.tableImageBackground.size());
    if (count == 0) return fail("the shop's listing has no items");
    // The listing is recorded, and its marks known, before any tile is drawn.
    host.pumpUntil([&history] { return history.settled(); }, kListingWaitMs);

    const ExportPictures pictures = fetchExportPictures(
        ctx, cache,
        [&host](const std::function<bool()>& done) { host.pumpUntil(done, kPicturesDeadlineMs); },
        showProgress);
    if (pictures.failed > 0)
      std::cerr << "drenlowe: " << pictures.failed << " picture(s) could not be had after "
                << ExportPictures::kAttempts << " attempts; their tiles are drawn without them\n";

    const ExportLayout layout(options.columns, count);
    Display& display = host.platform().display;
    display.resizeHeadlessScreen(layout.pixelWidth(), hostOptions.pixelHeight);
    display.stage().setBackground(colors::white);
    tiles.resetTiles();

    // Each picture's page is made while the one before is drawn, parked far below the screen,
    // where residency neither asks for nor holds anything of it.
    auto makePage = [&](int p) {
      auto& page = display.stage().add<Group>();
      page.name = "exportPicture";
      page.setPosition(display.metrics().originX, display.metrics().originY + kParkedUnits);
      const ExportHeading heading{.width = layout.width(),
                                  .scale = layout.headerScale(),
                                  .shopEpochMs = *listing,
                                  .picture = p,
                                  .pictures = layout.pictureCount()};
      buildExportHeader(ctx, page, heading);
      ExportPage made{&page, buildTiles(ctx, tiles, page, layout, p, pictures)};
      buildExportFooter(ctx, page, heading, layout.footerTop(p));
      return made;
    };
    PictureFiles files;
    BandBuffers buffers;
    BandInFlight inFlight;
    HeapTrim trim;
    std::vector<std::string> written;
    ExportPage next = makePage(0);
    for (int p = 0; p < layout.pictureCount(); ++p) {
      const ExportPage page = next;
      next = p + 1 < layout.pictureCount() ? makePage(p + 1) : ExportPage{};
      const PictureToDraw picture{page, next.page,
                                  picturePath(options.path, p, layout.pictureCount()),
                                  layout.pixelWidth(), layout.pixelHeight(p)};
      const std::string why = drawPicture(host, picture, files, buffers, inFlight, trim);
      // Its last band was read already: the next picture's first band is drawn in its place.
      page.page->removeSelf();
      display.stage().collect();
      if (!why.empty()) return fail(why);
      written.push_back(picture.path);
    }
    std::string why = encodeBand(inFlight, layout.pixelWidth(), files, buffers);
    if (why.empty()) why = files.commit();
    if (!why.empty()) return fail(why);
    for (const std::string& path : written) std::cout << path << "\n";
    return 0;
  } catch (const DataDirectoryInUse& e) {
    return fail("the data directory " + e.directory +
                " is in use by the running app; close it first, or add --wait to wait for it");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace drn

/*
 * Brings the listing's pictures into the cache, or reuses them when the cache already holds this
 * listing. Otherwise the whole queue is filled before startAll(), which fixes the total and starts
 * every transfer. Completions retry or settle their picture, and the caller's pump runs until as
 * many are settled as were queued.
 */
#include "app/export/export_pictures.h"

#include <memory>

#include "platform/files/files.h"
#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "shop/image_cache.h"

namespace drn {
namespace {

struct Download {
  std::string url, file;
  int tile = 0;  // 0 for a featured picture
  int attempts = 0;
};

// Owned by its transfers' completions as well, so one that arrives after the export stopped
// waiting finds it still there.
class Downloads : public std::enable_shared_from_this<Downloads> {
 public:
  Downloads(AppContext& ctx, ImageCache& cache, int tiles, std::function<void(int, int)> progress)
      : ctx_(ctx), cache_(cache), progress_(std::move(progress)) {
    result_.tileReady.assign(tiles, false);
  }
  const ExportPictures& result() const { return result_; }

  void add(std::string url, std::string file, int tile) {
    pending_.push_back({std::move(url), std::move(file), tile, 0});
  }
  void startAll() {
    total_ = static_cast<int>(pending_.size());
    report();
    for (size_t k = 0; k < pending_.size(); ++k) attempt(k);
  }
  // Also true before startAll(), when both counts are 0, so pumping must come after it.
  bool over() const { return finished_ == total_; }

 private:
  void attempt(size_t k) {
    Download& d = pending_[k];
    ++d.attempts;
    const bool asked = cache_.fetchPicture(
        d.url, d.file, d.tile > 0 ? "tile" : "featured picture", d.tile,
        [self = shared_from_this(), k](const DownloadResult& event, const PictureHeader*) {
          self->arrived(k, event);
        });
    // An address that is not a web address is never asked for: that picture is over at once.
    if (!asked) {
      // Such a picture is settled without counting as downloaded or failed; a tile stays marked as
      // not ready.
      ++finished_;
      report();
    }
  }

  void arrived(size_t k, const DownloadResult& event) {
    Download& d = pending_[k];
    if (event.isError) {
      ctx_.p.native.print("Network error - download failed: " + d.file);
      // A retry returns before finished_ is raised, so over() stays false in between. attempts was
      // already raised by attempt(): failures 1 and 2 ask again, and the third gives the picture
      // up.
      if (d.attempts < ExportPictures::kAttempts) return attempt(k);
      ++result_.failed;
    } else {
      ++result_.downloaded;
      // Tiles count from 1 and the vector from 0. Featured pictures carry tile 0 and have no flag
      // to set.
      if (d.tile > 0) result_.tileReady[d.tile - 1] = true;
    }
    ++finished_;
    report();
  }

  void report() {
    if (progress_) progress_(finished_, total_);
  }

  AppContext& ctx_;
  ImageCache& cache_;
  ExportPictures result_;
  std::function<void(int, int)> progress_;
  std::vector<Download> pending_;
  int total_ = 0, finished_ = 0;
};

}  // namespace

ExportPictures fetchExportPictures(AppContext& ctx, ImageCache& cache,
                                   const std::function<void(const std::function<bool()>&)>& pump,
                                   const std::function<void(int, int)>& progress) {
  AppState& s = ctx.s;
  Native& native = ctx.p.native;
  const int count = static_cast<int>(s.tableImageBackground.size());
  ExportPictures result;
  result.tileReady.assign(count, false);
  if (count == 0) return result;

  if (cache.holdsListing()) {
    native.print("Es igual, no descargar nada");
    // Every tile is taken as ready on the marker's word, and the download counts stay 0.
    result.tileReady.assign(count, true);
    return result;
  }
  cache.startOver();

  auto downloads = std::make_shared<Downloads>(ctx, cache, count, progress);
  // A number with no entry queues nothing, and its tile stays not ready.
  for (int n = 1; n <= count; ++n) {
    if (s.tableFeaturedBackground.has(n))
      downloads->add(*s.tableFeaturedBackground.at(n), ImageCache::featuredFile(n), 0);
    if (s.tableImageBackground.has(n))
      downloads->add(*s.tableImageBackground.at(n), ImageCache::tileFile(n), n);
  }
  downloads->startAll();
  pump([&downloads] { return downloads->over(); });
  // Returned by value, so a completion arriving later cannot change what the caller holds.
  return downloads->result();
}

}  // namespace drn

#include "app/export/export_pictures.h"

#include <cctype>
#include <memory>

#include "platform/display/picture_header.h"
#include "platform/files/files.h"
#include "platform/native/native.h"
#include "platform/net/http_client.h"
#include "shop/file_utils.h"
#include "shop/image_cache.h"

namespace drn {
namespace {

bool isWebAddress(const std::string& url) {
  std::string head = url.substr(0, 8);
  for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head.rfind("https://", 0) == 0 || head.rfind("http://", 0) == 0;
}

// The decision the image cache makes at launch: the cache holds this listing when the marker names
// its first picture and every tile picture is on disk. Sets `checkStill` and `chk` as it does.
bool cacheHoldsListing(AppContext& ctx) {
  AppState& s = ctx.s;
  const int count = static_cast<int>(s.tableImageBackground.size());
  s.chk = 0;
  s.checkStill.assign(count, false);
  for (int n = 1; n <= count; ++n) {
    s.checkStill[n - 1] = doesFileExist(ctx.p.files, ImageCache::tileFile(n), BaseDir::Temporary);
    if (!s.checkStill[n - 1]) s.chk = 1;
  }
  const auto& first = s.tableImageBackground.at(1);
  return first && s.urlToCompare && *first == *s.urlToCompare && s.chk == 0;
}

struct Download {
  std::string url, file;
  int tile = 0;  // 0 for a featured picture
  int attempts = 0;
};

// Owned by its transfers' completions as well, so one that arrives after the export stopped
// waiting finds it still there.
class Downloads : public std::enable_shared_from_this<Downloads> {
 public:
  Downloads(AppContext& ctx, int tiles, std::function<void(int, int)> progress)
      : ctx_(ctx), progress_(std::move(progress)) {
    result_.tileReady.assign(tiles, false);
  }
  const ExportPictures& result() const { return result_; }

  void add(std::string url, std::string file, int tile) {
    if (isWebAddress(url)) pending_.push_back({std::move(url), std::move(file), tile, 0});
  }
  void startAll() {
    total_ = static_cast<int>(pending_.size());
    report();
    for (size_t k = 0; k < pending_.size(); ++k) attempt(k);
  }
  bool over() const { return finished_ == total_; }

 private:
  void attempt(size_t k) {
    Download& d = pending_[k];
    ++d.attempts;
    ctx_.p.http.download(
        d.url, "GET", {}, d.file, ctx_.p.files.dir(BaseDir::Temporary),
        [self = shared_from_this(), k](const DownloadResult& event) { self->arrived(k, event); });
  }

  void arrived(size_t k, const DownloadResult& event) {
    Download& d = pending_[k];
    bool stored = !event.isError;
    // A body that is not a picture the display can take is not kept, as the app does not keep it.
    if (stored && !readDecodableHeader(event.fullPath)) {
      ctx_.p.files.remove(event.fullPath);
      stored = false;
    }
    if (!stored) {
      ctx_.p.native.print("Network error - download failed: " + d.file);
      if (d.attempts < ExportPictures::kAttempts) return attempt(k);
      ++result_.failed;
    } else {
      ++result_.downloaded;
      if (d.tile > 0) result_.tileReady[d.tile - 1] = true;
    }
    ++finished_;
    report();
  }

  void report() {
    if (progress_) progress_(finished_, total_);
  }

  AppContext& ctx_;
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
  Files& files = ctx.p.files;
  Native& native = ctx.p.native;
  const int count = static_cast<int>(s.tableImageBackground.size());
  ExportPictures result;
  result.tileReady.assign(count, false);
  if (count == 0) return result;

  if (cacheHoldsListing(ctx)) {
    native.print("Es igual, no descargar nada");
    result.tileReady.assign(count, true);
    return result;
  }
  native.print("Es diferente, vaciar y descargar");
  if (doesFileExist(files, ImageCache::tileFile(1), BaseDir::Temporary)) {
    native.print("Hay temporales");
    cache.purgeTemporary();
  }
  const auto marker = files.pathFor(ImageCache::markerFile(), BaseDir::Documents);
  auto written = files.writeAll(*marker, s.tableImageBackground.at(1).value_or(""));
  if (!written) native.print("File error: " + written.error);

  auto downloads = std::make_shared<Downloads>(ctx, count, progress);
  for (int n = 1; n <= count; ++n) {
    if (s.tableFeaturedBackground.has(n))
      downloads->add(*s.tableFeaturedBackground.at(n), ImageCache::featuredFile(n), 0);
    if (s.tableImageBackground.has(n))
      downloads->add(*s.tableImageBackground.at(n), ImageCache::tileFile(n), n);
  }
  downloads->startAll();
  pump([&downloads] { return downloads->over(); });
  return downloads->result();
}

}  // namespace drn

#pragma once
// The pictures on disk: the marker that says which listing they belong to, the decision to reuse
// or download them, the purge of the temporary directory, and the downloads with their retries.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "context/app_context.h"
#include "platform/runtime/event_loop.h"
#include "platform/runtime/lifetime.h"
#include "shop/tile_builder.h"

namespace drn {

struct DownloadResult;
struct PictureHeader;

// How long a tile picture waits before it is asked for again after `failures` failures in a row:
// the first retry goes at once, then the step doubles from kFirstRetryStepMs up to
// kLongestRetryStepMs, and the wait is drawn between half the step and the whole of it (`unit` in
// [0, 1)), so tiles that failed together do not all ask again together.
inline constexpr int64_t kFirstRetryStepMs = 250;
inline constexpr int64_t kLongestRetryStepMs = 30000;
int64_t retryWaitMs(int failures, double unit);

// Not only a cache: it also drives the tile builders, deciding which tiles are built from disk and
// which by download.
class ImageCache {
 public:
  ImageCache(AppContext& ctx, TileBuilder& tiles);
  // Cancels the retries still waiting; completions that arrive later do nothing.
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;
  // Before the listing request: seed the marker from the resources if missing, then read it.
  void prepareMarker();
  // After the listing lists are filled: build from cache or empty and download.
  void decide();
  // The decision's two halves, for callers that build no tiles. True when the marker names the
  // listing's first picture and every tile picture is on disk (sets `checkStill` and `chk`).
  bool holdsListing();
  // Empties the temporary directory when it holds pictures and makes the marker name the
  // listing, with the decision's log lines: what every build by download starts with.
  void startOver();
  // One picture into the temporary directory, as every picture is fetched: any earlier file of
  // that name goes first, only a web address is asked for (another is logged and refused: false),
  // within the picture bounds, and only a whole picture takes the name. `done` gets the result
  // and, for a stored picture, its header; it does not run once the cache is gone.
  bool fetchPicture(const std::string& url, const std::string& file, const char* what, int n,
                    std::function<void(const DownloadResult&, const PictureHeader*)> done);
  void showItems();
  void loadItems();
  // Tile N's picture request (again after each failure).
  void getItems(int n);
  // Tile N's picture, which its tile shows, let its pixels go and its file is gone or unreadable:
  // downloaded again by the same path as the first time, then drawn in place.
  void fetchLost(int n);
  void purgeTemporary();

  // Item pictures are well under 2 MB; a body past this bound fails as a download.
  static constexpr int64_t kPictureBodyLimitBytes = int64_t(16) << 20;

  static std::string tileFile(int n);
  static std::string featuredFile(int n);

 private:
  void requestFeatured(int n);
  void removeEarlier(const std::string& name);
  void retry(int n);
  void logPaths(const DownloadResult& r);
  AppContext& ctx_;
  TileBuilder& tiles_;
  // Per tile whose picture is failing: failures in a row, and the timer of the waiting retry.
  struct Retry {
    int failures = 0;
    TimerId timer = 0;
  };
  std::map<int, Retry> retries_;
  // Tiles whose picture object stands and waits for its file again.
  std::set<int> restoring_;
  std::minstd_rand jitter_{std::random_device{}()};
  // The retries' timers and the downloads' completions: cancelled, or quiet, once the cache is
  // gone.
  Lifetime life_;
};

}  // namespace drn

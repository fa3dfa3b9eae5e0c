#pragma once
// The pictures on disk: the marker that says which listing they belong to, the decision to reuse
// or download them, the purge of the temporary directory, and the downloads with their retries.
#include <cstdint>

#include "context/app_context.h"
#include "shop/tile_builder.h"

namespace drn {

struct DownloadResult;

// Not only a cache: it also drives the tile builders, deciding which tiles are built from disk and
// which by download.
class ImageCache {
 public:
  ImageCache(AppContext& ctx, TileBuilder& tiles);
  // Before the listing request: seed the marker from the resources if missing, then read it.
  void prepareMarker();
  // After the listing lists are filled: build from cache or empty and download.
  void decide();
  void showItems();
  void loadItems();
  // Tile N's picture request (again after each failure).
  void getItems(int n);
  void purgeTemporary();

  // Item pictures are well under 2 MB; a body past this bound fails as a download.
  static constexpr int64_t kPictureBodyLimitBytes = int64_t(16) << 20;
  // One picture's whole transfer.
  static constexpr long kPictureDeadlineMs = 120000;

  static std::string tileFile(int n);
  static std::string featuredFile(int n);
  // The marker, in the documents directory: the first picture address of the cached listing.
  static std::string markerFile();

 private:
  void requestFeatured(int n);
  void removeEarlier(const std::string& name);
  void logPaths(const DownloadResult& r);
  AppContext& ctx_;
  TileBuilder& tiles_;
};

}  // namespace drn

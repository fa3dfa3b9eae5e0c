#pragma once
// The pictures an export draws, had the way the app has them: the same marker and the same
// decision to reuse the cache or empty it and download, into the same temporary directory, so the
// app's next launch finds the cache as it would have left it itself. Unlike the dashboard, a
// picture that keeps failing is given up after a few attempts, back to back.
#include <functional>
#include <vector>

#include "context/app_context.h"

namespace drn {

class ImageCache;

struct ExportPictures {
  // Each picture, tile or featured, is asked for at most this many times.
  static constexpr int kAttempts = 3;

  // Index n - 1: whether tile n's picture is in the cache when the downloads are over.
  std::vector<bool> tileReady;
  int downloaded = 0;  // pictures stored by this run
  int failed = 0;      // pictures given up
};

// After the listing lists are filled. `pump` runs the loop until its argument is true; `progress`
// is told (done, total) as downloads finish.
ExportPictures fetchExportPictures(AppContext& ctx, ImageCache& cache,
                                   const std::function<void(const std::function<bool()>&)>& pump,
                                   const std::function<void(int, int)>& progress);

}  // namespace drn

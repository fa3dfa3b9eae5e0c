#pragma once
// PNG files that appear whole or not at all: each is encoded into a sibling of its final path as
// its rows are drawn, and all of them are renamed into place only once every one has been written.
// Whatever was written is removed if they are never committed.
#include <memory>
#include <string>
#include <vector>

#include "app/export/png_stream.h"
#include "platform/files/atomic_file.h"
#include "platform/runtime/worker_pool.h"

namespace drn {

struct PixelBuffer;

class PictureFiles {
 public:
  PictureFiles();
  ~PictureFiles();
  PictureFiles(const PictureFiles&) = delete;
  PictureFiles& operator=(const PictureFiles&) = delete;

  // Starts the picture for `finalPath`, `width` x `height` pixels, ending the one before. Its rows
  // then come through addRows(), top to bottom. Each returns an error message, empty on success.
  std::string begin(const std::string& finalPath, int width, int height);
  // The next `rows` rows of the current picture, from the top of `pixels`.
  std::string addRows(std::shared_ptr<const PixelBuffer> pixels, int rows);
  // Ends the last picture, then renames every sibling into place.
  std::string commit();

 private:
  std::string endCurrent();
  // The encoders' threads; declared first, so that it outlives the picture using it.
  WorkerPool pool_;
  // Each picture's sibling, put at its final path by commit(), removed otherwise.
  std::vector<AtomicFile> written_;
  std::unique_ptr<PngStream> current_;
};

// Whether a file can be made in the directory `path` would be written to; an error message if not.
std::string checkWritableBeside(const std::string& path);

}  // namespace drn

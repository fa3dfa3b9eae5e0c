#pragma once
// PNG files that appear whole or not at all: each is encoded into a sibling of its final path as
// its rows are drawn, and all of them are renamed into place only once every one has been written.
// Whatever was written is removed if they are never committed. A picture's end (its last pieces
// compressed and written, the file flushed to disk) goes on in the background while the next
// picture's rows come in.
#include <future>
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

  // Starts the picture for `finalPath`, `width` x `height` pixels, and sets the one before to end
  // in the background. Its rows then come through addRows(), top to bottom. Each returns an error
  // message, empty on success; an error in ending an earlier picture is returned by the next call.
  std::string begin(const std::string& finalPath, int width, int height);
  // The next `rows` rows of the current picture, from the top of `pixels`.
  std::string addRows(std::shared_ptr<const PixelBuffer> pixels, int rows);
  // Ends the last picture, waits for every picture to have ended, then renames every sibling into
  // place.
  std::string commit();

 private:
  // The current picture's end, started in the background.
  void endCurrent();
  // The first error of a picture that has ended; with `wait`, after every picture has.
  std::string endError(bool wait);
  // The encoders' threads; declared first, so that it outlives the pictures using it.
  WorkerPool pool_;
  // Each picture's sibling, put at its final path by commit(), removed otherwise.
  std::vector<AtomicFile> written_;
  std::unique_ptr<PngStream> current_;
  // The pictures ending, each with the error message of its end (empty on success). Declared
  // last: they end before the siblings they write go.
  struct Ending {
    std::unique_ptr<PngStream> stream;
    std::future<std::string> error;
  };
  std::vector<Ending> ending_;
};

// Whether a file can be made in the directory `path` would be written to; an error message if not.
std::string checkWritableBeside(const std::string& path);

}  // namespace drn

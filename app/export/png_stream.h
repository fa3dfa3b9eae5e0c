#pragma once
// A PNG file written as its rows arrive, top to bottom. Each batch of rows is cut into pieces that
// are filtered and deflated side by side on a pool's threads, each piece a stretch of the one
// zlib stream the format has (ended by a sync flush, so the pieces join byte for byte), and the
// pieces are written in order as they finish, by the threads that finish them. Only two batches of
// pixels are held at a time, whatever the picture's height.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace drn {

struct PixelBuffer;
class WorkerPool;

class PngStream {
 public:
  // zlib's fastest level: on the export's pictures (flat bands, text and item art, Up-filtered)
  // it is several times faster than the default level 6 for files a little larger (the benchmark
  // notes give the figures).
  static constexpr int kLevel = 1;

  // Writes an opaque 8-bit RGB picture of `width` x `height` into `path`, which is made or
  // emptied. Check error() before adding rows.
  PngStream(const std::string& path, int width, int height, WorkerPool& pool);
  ~PngStream();
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  // The next `rows` rows of the picture: the first `rows` rows of `pixels`, which must be as wide
  // as the picture. Rows are added from one thread. First waits until the batches before the one
  // added last are written. Returns an error message, empty on success; an error in writing an
  // earlier batch is returned by the next call.
  std::string addRows(std::shared_ptr<const PixelBuffer> pixels, int rows);
  // After the last row: waits for what is left to be written and flushes the file to disk.
  // Returns an error message, empty on success.
  std::string finish();
  // Before any rows are added: why the file cannot be written, if it cannot.
  const std::string& error() const { return error_; }

 private:
  struct Piece;
  void compress(Piece& piece) const;
  // Writes every finished piece at the front, in order.
  void writeFinished();
  void waitUntilWritten();
  void writeChunk(const char* type, const uint8_t* data, size_t size);
  void fail(const std::string& message);
  std::string errorNow();

  std::string path_;
  int width_, height_;
  WorkerPool& pool_;
  // The adder's own.
  int rowsAdded_ = 0;
  int64_t batches_ = 0;
  // The last row of the previous batch: the row above the next batch's first, which the filter
  // of that row looks at.
  std::shared_ptr<const std::vector<uint32_t>> lastRow_;

  // The writer's, under writeMutex_: one thread writes at a time, pieces in the file's order.
  std::mutex writeMutex_;
  std::FILE* file_ = nullptr;
  uint32_t adler_ = 1;  // of every filtered row written so far

  std::mutex mutex_;
  std::condition_variable finished_;           // pieces were written, or a writer is done
  std::deque<std::unique_ptr<Piece>> pieces_;  // in the file's order, until written
  int writers_ = 0;                            // jobs that may still write, or touch the stream
  std::string error_;                          // the first error
  std::atomic<bool> failed_ = false;           // error_ is set
};

}  // namespace drn

#include "app/export/png_stream.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/display/display_object.h"
#include "platform/runtime/worker_pool.h"

namespace drn {
namespace {

// A piece holds about this many bytes of filtered rows: enough that restarting the compressor
// costs nothing worth counting, small enough that one batch keeps every thread busy.
constexpr size_t kPieceBytes = 1 << 20;
constexpr uint8_t kFilterUp = 2;
// Batches compressing at once: the writer of one never waits for the batch it handed over just
// before, which has the time to draw a band left to finish, and the pool has the pieces of two
// batches to share out.
constexpr int64_t kBatchesInFlight = 2;

// Leaves the bytes a vector grows by as they are: the compressor's output buffer is sized for the
// worst case, several times what a piece takes, and zeroing it would touch every page of it.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

void putBigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

// One row of SDL_PIXELFORMAT_ABGR8888 words as R, G, B bytes.
void toRgb(const uint32_t* words, int width, uint8_t* rgb) {
  for (int x = 0; x < width; ++x) {
    const uint32_t w = words[x];
    rgb[3 * x] = static_cast<uint8_t>(w);
    rgb[3 * x + 1] = static_cast<uint8_t>(w >> 8);
    rgb[3 * x + 2] = static_cast<uint8_t>(w >> 16);
  }
}

}  // namespace

struct PngStream::Piece {
  int64_t batch = 0;
  std::shared_ptr<const PixelBuffer> pixels;             // let go once compressed
  std::shared_ptr<const std::vector<uint32_t>> carried;  // the row above, from the last batch
  int firstRow = 0, rows = 0;                            // rows of `pixels`
  bool first = false, last = false;                      // of the picture
  // Set by the compressing thread.
  std::vector<uint8_t, UninitialisedAllocator<uint8_t>> deflated;
  uint32_t adler = 1;
  size_t filteredBytes = 0;
  bool done = false;
  std::string error;
};

PngStream::PngStream(const std::string& path, int width, int height, WorkerPool& pool)
    : path_(path), width_(width), height_(height), pool_(pool) {
  if (width <= 0 || height <= 0) {
    fail("cannot write " + path + ": a picture needs pixels");
    return;
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    fail("cannot write " + path + ": " + std::strerror(errno));
    return;
  }
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::fwrite(kSignature, 1, sizeof kSignature, file_) != sizeof kSignature)
    fail("cannot write " + path + ": " + std::strerror(errno));
  uint8_t header[13] = {};
  putBigEndian(header, static_cast<uint32_t>(width));
  putBigEndian(header + 4, static_cast<uint32_t>(height));
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB: an exported picture is opaque
  writeChunk("IHDR", header, sizeof header);
  // The image data is the concatenation of every IDAT chunk's: the zlib header goes first on its
  // own (deflate with a 32 KiB window, the fastest level's flag), the pieces follow.
  static const uint8_t kZlibHeader[2] = {0x78, 0x01};
  writeChunk("IDAT", kZlibHeader, sizeof kZlibHeader);
}

PngStream::~PngStream() {
  // The pool's threads use the pieces, and the file, until each is written.
  waitUntilWritten();
  if (file_) std::fclose(file_);
}

void PngStream::fail(const std::string& message) {
  std::lock_guard lock(mutex_);
  if (error_.empty()) error_ = message;
  failed_ = true;
}

void PngStream::writeChunk(const char* type, const uint8_t* data, size_t size) {
  if (failed_) return;
  uint8_t head[8];
  putBigEndian(head, static_cast<uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // An empty chunk (IEND) has no data to pass on: zlib reads a null buffer as a request for its
  // initial value, and fwrite takes none.
  if (size > 0) crc = crc32_z(crc, data, size);
  uint8_t tail[4];
  putBigEndian(tail, static_cast<uint32_t>(crc));
  if (std::fwrite(head, 1, 8, file_) != 8 ||
      (size > 0 && std::fwrite(data, 1, size, file_) != size) ||
      std::fwrite(tail, 1, 4, file_) != 4)
    fail("cannot write " + path_ + ": " + std::strerror(errno));
}

void PngStream::compress(Piece& p) const {
  const size_t lineBytes = 1 + 3 * static_cast<size_t>(width_);
  std::vector<uint8_t> above(lineBytes, 0), line(lineBytes);
  const uint32_t* words = p.pixels->rgba.data();
  const size_t stride = static_cast<size_t>(p.pixels->width);
  if (!p.first) {
    const uint32_t* row = p.firstRow > 0 ? words + (p.firstRow - 1) * stride : p.carried->data();
    toRgb(row, width_, above.data() + 1);
  }

  z_stream z{};
  // A raw stream: the zlib header and the checksum of the whole are the writer's.
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    p.error = "cannot start the compressor";
    return;
  }
  p.deflated.resize(deflateBound(&z, lineBytes * p.rows) + 64);
  z.next_out = p.deflated.data();
  z.avail_out = static_cast<uInt>(p.deflated.size());
  auto run = [&](int flush) {
    for (;;) {
      const int r = deflate(&z, flush);
      if (r == Z_STREAM_ERROR) return false;
      if (z.avail_out > 0 && (flush != Z_FINISH || r == Z_STREAM_END)) return true;
      const size_t used = p.deflated.size() - z.avail_out;
      p.deflated.resize(p.deflated.size() * 2);
      z.next_out = p.deflated.data() + used;
      z.avail_out = static_cast<uInt>(p.deflated.size() - used);
    }
  };
  bool ok = true;
  for (int r = 0; r < p.rows && ok; ++r) {
    // The Up filter: each byte less the one above it. Cheap, and the export's pictures are mostly
    // columns of flat colour and item art, where it does about as well as choosing per row.
    toRgb(words + (p.firstRow + r) * stride, width_, line.data() + 1);
    std::swap(line, above);  // `above` now holds this row, `line` the one above
    line[0] = kFilterUp;
    for (size_t k = 1; k < lineBytes; ++k) line[k] = static_cast<uint8_t>(above[k] - line[k]);
    p.adler = static_cast<uint32_t>(adler32_z(p.adler, line.data(), lineBytes));
    z.next_in = line.data();
    z.avail_in = static_cast<uInt>(lineBytes);
    ok = run(Z_NO_FLUSH);
  }
  // A sync flush ends the piece on a byte boundary without ending the stream.
  ok = ok && run(p.last ? Z_FINISH : Z_SYNC_FLUSH);
  p.deflated.resize(p.deflated.size() - z.avail_out);
  p.filteredBytes = lineBytes * p.rows;
  deflateEnd(&z);
  if (!ok) p.error = "the compressor failed";
}

std::string PngStream::addRows(std::shared_ptr<const PixelBuffer> pixels, int rows) {
  if (failed_) return errorNow();
  if (!pixels || pixels->width != width_ || rows <= 0 || rows > pixels->height ||
      rows > height_ - rowsAdded_) {
    fail("cannot write " + path_ + ": rows that do not fit the picture");
    return errorNow();
  }
  const int64_t batch = batches_++;
  {
    // The batches before this one's last but one are written before it is taken on: they were
    // compressed while the batches after them were drawn.
    std::unique_lock lock(mutex_);
    finished_.wait(
        lock, [&] { return pieces_.empty() || pieces_.front()->batch > batch - kBatchesInFlight; });
  }
  if (failed_) return errorNow();

  const int rowsPerPiece =
      static_cast<int>(std::max<size_t>(8, kPieceBytes / (1 + 3 * static_cast<size_t>(width_))));
  for (int first = 0; first < rows; first += rowsPerPiece) {
    auto piece = std::make_unique<Piece>();
    piece->batch = batch;
    piece->pixels = pixels;
    piece->carried = lastRow_;
    piece->firstRow = first;
    piece->rows = std::min(rowsPerPiece, rows - first);
    piece->first = rowsAdded_ == 0 && first == 0;
    piece->last = rowsAdded_ + first + piece->rows == height_;
    Piece* p = piece.get();
    {
      std::lock_guard lock(mutex_);
      pieces_.push_back(std::move(piece));
    }
    pool_.submit([this, p] {
      compress(*p);
      {
        std::lock_guard lock(mutex_);
        p->pixels.reset();
        p->carried.reset();
        p->done = true;
        ++writers_;
      }
      writeFinished();
      // The last the job does with the stream: once no writer is left, it may go.
      std::lock_guard lock(mutex_);
      --writers_;
      finished_.notify_all();
    });
  }
  rowsAdded_ += rows;
  const uint32_t* last = pixels->rgba.data() + static_cast<size_t>(rows - 1) * pixels->width;
  lastRow_ = std::make_shared<const std::vector<uint32_t>>(last, last + width_);
  return {};
}

// Whichever thread finishes a piece writes what is finished at the front. A piece finished while
// another thread writes is written by its own thread once that one is through, so none waits for
// a later piece to be written.
void PngStream::writeFinished() {
  std::lock_guard writing(writeMutex_);
  for (;;) {
    std::unique_ptr<Piece> piece;
    {
      std::lock_guard lock(mutex_);
      if (pieces_.empty() || !pieces_.front()->done) return;
      piece = std::move(pieces_.front());
      pieces_.pop_front();
    }
    if (!piece->error.empty()) fail("cannot write " + path_ + ": " + piece->error);
    adler_ = static_cast<uint32_t>(
        adler32_combine(adler_, piece->adler, static_cast<z_off_t>(piece->filteredBytes)));
    if (piece->last) {
      uint8_t checksum[4];
      putBigEndian(checksum, adler_);
      piece->deflated.insert(piece->deflated.end(), checksum, checksum + 4);
    }
    writeChunk("IDAT", piece->deflated.data(), piece->deflated.size());
  }
}

void PngStream::waitUntilWritten() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return pieces_.empty() && writers_ == 0; });
}

std::string PngStream::errorNow() {
  std::lock_guard lock(mutex_);
  return error_;
}

std::string PngStream::finish() {
  waitUntilWritten();
  if (!failed_ && rowsAdded_ != height_) fail("cannot write " + path_ + ": rows missing");
  writeChunk("IEND", nullptr, 0);
  if (!failed_ && (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0))
    fail("cannot write " + path_ + ": " + std::strerror(errno));
  return errorNow();
}

}  // namespace drn

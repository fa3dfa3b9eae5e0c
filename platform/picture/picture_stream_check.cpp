#include "platform/picture/picture_stream_check.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/picture/big_endian.h"

namespace drn {
namespace {

// Bits per pixel for a valid (bit depth, colour type) pair of IHDR; 0 for any other pair.
int bitsPerPixel(int depth, int colourType) {
  auto oneOf = [depth](std::initializer_list<int> allowed) {
    for (int d : allowed)
      if (d == depth) return true;
    return false;
  };
  switch (colourType) {
    case 0:
      return oneOf({1, 2, 4, 8, 16}) ? depth : 0;  // grey
    case 2:
      return oneOf({8, 16}) ? depth * 3 : 0;  // RGB
    case 3:
      return oneOf({1, 2, 4, 8}) ? depth : 0;  // palette
    case 4:
      return oneOf({8, 16}) ? depth * 2 : 0;  // grey and alpha
    case 6:
      return oneOf({8, 16}) ? depth * 4 : 0;  // RGBA
    default:
      return 0;
  }
}

// The rows of the filtered image data, in stream order: one run per interlace pass.
struct RowRun {
  uint64_t rows = 0, bytesPerRow = 0;  // bytesPerRow counts the filter byte
};

std::vector<RowRun> rowRuns(uint32_t width, uint32_t height, int bits, bool interlaced) {
  auto rowBytes = [bits](uint64_t pixels) { return 1 + (pixels * bits + 7) / 8; };
  if (!interlaced) return {{height, rowBytes(width)}};
  // Adam7: each pass's first column and row, and the steps between them.
  static constexpr int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::vector<RowRun> runs;
  for (const auto& [x0, y0, dx, dy] : kPass) {
    const uint64_t columns = width > uint32_t(x0) ? (width - x0 + dx - 1) / dx : 0;
    const uint64_t rows = height > uint32_t(y0) ? (height - y0 + dy - 1) / dy : 0;
    if (columns && rows) runs.push_back({rows, rowBytes(columns)});
  }
  return runs;
}

// Follows the inflated image data row by row, checking each filter byte, without keeping it.
class RowWalker {
 public:
  explicit RowWalker(std::vector<RowRun> runs) : runs_(std::move(runs)) {}
  // False once the data holds a bad filter byte or more than the rows ask for.
  bool take(const unsigned char* data, size_t size) {
    while (size > 0) {
      if (run_ == runs_.size()) return false;
      if (atInRow_ == 0 && data[0] > 4) return false;
      const uint64_t left = runs_[run_].bytesPerRow - atInRow_;
      const size_t step = static_cast<size_t>(std::min<uint64_t>(left, size));
      data += step;
      size -= step;
      atInRow_ += step;
      if (atInRow_ == runs_[run_].bytesPerRow) {
        atInRow_ = 0;
        if (++row_ == runs_[run_].rows) {
          row_ = 0;
          ++run_;
        }
      }
    }
    return true;
  }
  bool complete() const { return run_ == runs_.size(); }

 private:
  std::vector<RowRun> runs_;
  size_t run_ = 0;
  uint64_t row_ = 0, atInRow_ = 0;
};

// The IDAT stream's inflate. Its state (and zlib's window) exists only from the first IDAT byte
// to the stream's end, so a check waiting between pieces of a body holds little.
class Inflater {
 public:
  Inflater() = default;
  ~Inflater() { end(); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Empty while the stream is sound so far.
  std::string feed(const unsigned char* data, size_t size, RowWalker& rows) {
    if (ended_) return "";  // data after the stream's end is ignored, as decoders do
    if (!started_) {
      started_ = true;
      if (inflateInit(&stream_) != Z_OK) return "cannot inflate";
      live_ = true;
    }
    // The inflated rows are walked and dropped at once: a buffer on the stack, not one per check.
    std::array<unsigned char, 32 * 1024> out;
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    while (stream_.avail_in > 0 && !ended_) {
      stream_.next_out = out.data();
      stream_.avail_out = static_cast<uInt>(out.size());
      const int code = inflate(&stream_, Z_NO_FLUSH);
      if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
        return "the image data does not inflate";
      if (!rows.take(out.data(), out.size() - stream_.avail_out))
        return "the image data does not fit the header";
      if (code == Z_STREAM_END) {
        ended_ = true;
        end();
      }
      if (code == Z_BUF_ERROR && stream_.avail_out != 0) break;
    }
    return "";
  }
  bool ended() const { return ended_; }

 private:
  void end() {
    if (live_) inflateEnd(&stream_);
    live_ = false;
  }
  z_stream stream_{};
  bool started_ = false, live_ = false, ended_ = false;
};

// Gathers a fixed number of bytes (a chunk's head, a CRC, a segment's length) across pieces.
template <size_t N>
struct Gather {
  std::array<unsigned char, N> bytes{};
  size_t have = 0;
  // Takes what it still needs from the front of [data, data + size); true once full.
  bool fill(const unsigned char*& data, size_t& size, size_t want = N) {
    const size_t step = std::min(want - have, size);
    std::memcpy(bytes.data() + have, data, step);
    have += step;
    data += step;
    size -= step;
    return have == want;
  }
  void clear() { have = 0; }
};

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

}  // namespace

struct PictureStreamCheck::Png {
  enum class Stage { Signature, Head, Data, Crc, Done };
  Stage stage = Stage::Signature;
  Gather<8> gather;
  int chunk = -1;
  uint32_t length = 0, left = 0;
  std::string type;
  bool critical = false;
  uLong crc = 0;
  std::vector<unsigned char> small;  // IHDR's data, kept to be read
  std::unique_ptr<RowWalker> rows;
  Inflater inflater;
  bool palette = false, needsPalette = false, seenData = false, dataEnded = false;

  // Empty while sound so far; `header` is set from IHDR.
  std::string take(const unsigned char* data, size_t size, std::optional<PictureHeader>& header) {
    while (size > 0) {
      switch (stage) {
        case Stage::Signature:
          if (!gather.fill(data, size)) return "";
          if (std::memcmp(gather.bytes.data(), kPngSignature, 8) != 0) return "no PNG signature";
          gather.clear();
          stage = Stage::Head;
          break;
        case Stage::Head: {
          if (!gather.fill(data, size)) return "";
          gather.clear();
          std::string fault = startChunk(gather.bytes.data());
          if (!fault.empty()) return fault;
          break;
        }
        case Stage::Data: {
          const size_t step = std::min<size_t>(left, size);
          crc = crc32(crc, data, static_cast<uInt>(step));
          if (type == "IHDR") small.insert(small.end(), data, data + step);
          if (type == "IDAT") {
            // Inflated as it comes; a CRC fault found after it still refuses the file.
            std::string fault = inflater.feed(data, step, *rows);
            if (!fault.empty()) return fault;
          }
          data += step;
          size -= step;
          left -= static_cast<uint32_t>(step);
          if (left == 0) stage = Stage::Crc;
          break;
        }
        case Stage::Crc: {
          if (!gather.fill(data, size, 4)) return "";
          gather.clear();
          std::string fault = endChunk(bigEndian32(gather.bytes.data()), header);
          if (!fault.empty()) return fault;
          break;
        }
        case Stage::Done:
          return "";
      }
    }
    return "";
  }

  std::string startChunk(const unsigned char* head) {
    ++chunk;
    length = left = bigEndian32(head);
    if (length > 0x7fffffff) return "a chunk length out of range";
    type.assign(reinterpret_cast<const char*>(head + 4), 4);
    for (unsigned char c : type)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return "a chunk type not in letters";
    critical = (head[4] & 0x20) == 0;
    if (chunk == 0 && type != "IHDR") return "IHDR is not the first chunk";
    // What the head alone shows is refused at once, before the chunk's data arrives.
    if (type == "IHDR") {
      if (chunk != 0) return "a second IHDR";
      if (length != 13) return "IHDR has the wrong length";
    } else if (type == "PLTE") {
      if (palette || seenData) return "a misplaced palette";
      if (length == 0 || length % 3 != 0 || length > 256 * 3) return "a palette of a wrong size";
    } else if (type == "IDAT") {
      if (dataEnded) return "IDAT chunks are not consecutive";
      if (needsPalette && !palette) return "no palette before the image data";
      if (!rows) return "IHDR is missing";
      seenData = true;
    } else if (type == "IEND") {
      if (!seenData) return "no image data";
    } else if (critical) {
      return "an unknown critical chunk " + type;
    }
    if (type != "IDAT" && seenData) dataEnded = true;
    crc = crc32(0, head + 4, 4);
    stage = length > 0 ? Stage::Data : Stage::Crc;
    return "";
  }

  std::string endChunk(uint32_t stored, std::optional<PictureHeader>& header) {
    stage = Stage::Head;
    if (type == "IHDR") {
      const uint32_t width = bigEndian32(&small[0]), height = bigEndian32(&small[4]);
      header = PictureHeader{PictureHeader::Format::Png,
                             static_cast<int>(std::min<uint32_t>(width, 0x7fffffff)),
                             static_cast<int>(std::min<uint32_t>(height, 0x7fffffff))};
    }
    // A decoder drops an ancillary chunk whose CRC fails and goes on; a critical one stops it.
    if (critical && stored != crc) return "the " + type + " chunk's CRC fails";
    if (type == "IHDR") {
      const uint32_t width = bigEndian32(&small[0]), height = bigEndian32(&small[4]);
      const int depth = small[8], colourType = small[9];
      const int bits = bitsPerPixel(depth, colourType);
      if (width == 0 || height == 0) return "an empty picture";
      if (bits == 0) return "an invalid bit depth or colour type";
      if (small[10] != 0 || small[11] != 0 || small[12] > 1)
        return "an unknown compression, filter or interlace method";
      needsPalette = colourType == 3;
      rows = std::make_unique<RowWalker>(rowRuns(width, height, bits, small[12] == 1));
      std::vector<unsigned char>().swap(small);
    } else if (type == "PLTE") {
      palette = true;
    } else if (type == "IEND") {
      if (!inflater.ended() || !rows->complete()) return "the image data is cut short";
      stage = Stage::Done;
    }
    return "";
  }

  std::string finish() const {
    switch (stage) {
      case Stage::Signature:
        return "no PNG signature";
      case Stage::Head:
        return "no IEND chunk";
      case Stage::Data:
      case Stage::Crc:
        return "the " + type + " chunk is cut short";
      case Stage::Done:
        return "";
    }
    return "";
  }
};

namespace {

bool isStandalone(int marker) {
  return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8);
}

bool isStartOfFrame(int marker) {
  // SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// A decoder looks this far for the frame header; a file that has none by then is not a picture.
constexpr int kMostMarkersBeforeFrame = 4096;

}  // namespace

struct PictureStreamCheck::Jpeg {
  enum class Stage { Start, Segment, Marker, Length, Skip, Done };
  Stage stage = Stage::Start;
  Gather<2> gather;
  bool frame = false, scanned = false;
  bool inScan = false;  // entropy-coded data follows the scan header until the next marker
  int marker = 0;
  int markers = 0;      // read before the frame header
  uint32_t left = 0;    // of the segment being skipped
  Gather<5> frameHead;  // precision, height, width of the first frame header
  bool readingFrame = false;

  std::string take(const unsigned char* data, size_t size, std::optional<PictureHeader>& header) {
    while (size > 0) {
      switch (stage) {
        case Stage::Start:
          if (!gather.fill(data, size)) return "";
          if (gather.bytes[0] != 0xff || gather.bytes[1] != 0xd8) return "no start of image";
          gather.clear();
          stage = Stage::Segment;
          break;
        case Stage::Segment:
          if (inScan) {
            const void* mark = std::memchr(data, 0xff, size);
            if (!mark) return "";
            const size_t skipped = static_cast<const unsigned char*>(mark) - data;
            data += skipped;
            size -= skipped;
          } else if (*data != 0xff) {
            return "a byte outside any segment";
          }
          ++data, --size;
          stage = Stage::Marker;
          break;
        case Stage::Marker: {
          const int c = *data++;
          --size;
          if (c == 0xff) break;  // fill bytes
          std::string fault = startSegment(c);
          if (!fault.empty()) return fault;
          break;
        }
        case Stage::Length: {
          if (!gather.fill(data, size)) return "";
          gather.clear();
          const int length = bigEndian16(gather.bytes.data());
          if (length < 2) return "a segment of a wrong length";
          if (isStartOfFrame(marker)) {
            if (!frame) {
              if (length < 7) return "a frame header of a wrong length";
              readingFrame = true;
            }
            frame = true;
          }
          if (marker == 0xda && !frame) return "a scan before the frame header";
          left = static_cast<uint32_t>(length - 2);
          stage = Stage::Skip;
          if (left == 0) endSegment();
          break;
        }
        case Stage::Skip: {
          if (readingFrame && frameHead.have < 5) {
            const unsigned char* before = data;
            const bool full = frameHead.fill(data, size);
            left -= static_cast<uint32_t>(data - before);
            if (full) {
              const auto& f = frameHead.bytes;
              header = PictureHeader{PictureHeader::Format::Jpeg, bigEndian16(&f[3]),
                                     bigEndian16(&f[1])};
            }
          }
          const size_t step = std::min<size_t>(left, size);
          data += step;
          size -= step;
          left -= static_cast<uint32_t>(step);
          if (left == 0) endSegment();
          break;
        }
        case Stage::Done:
          return "";
      }
    }
    return "";
  }

  // The marker after an 0xff (and any fill bytes).
  std::string startSegment(int c) {
    marker = c;
    stage = Stage::Segment;
    if (!frame && ++markers > kMostMarkersBeforeFrame) return "no frame header near the start";
    if (marker == 0x00 || (marker >= 0xd0 && marker <= 0xd7)) {
      if (inScan) return "";  // a stuffed byte or a restart marker inside the scan
      if (marker == 0x00) return "a byte outside any segment";
    }
    if (marker == 0xd9) {
      if (!scanned) return "the end of image before any scan";
      stage = Stage::Done;
      return "";
    }
    if (isStandalone(marker)) return "";
    inScan = false;
    stage = Stage::Length;
    return "";
  }

  void endSegment() {
    readingFrame = false;
    stage = Stage::Segment;
    if (marker == 0xda) inScan = scanned = true;
  }

  std::string finish() const {
    switch (stage) {
      case Stage::Start:
        return "no start of image";
      case Stage::Segment:
      case Stage::Marker:
        return "no end of image marker";
      case Stage::Length:
      case Stage::Skip:
        return "a segment is cut short";
      case Stage::Done:
        return "";
    }
    return "";
  }
};

PictureStreamCheck::PictureStreamCheck() = default;
PictureStreamCheck::~PictureStreamCheck() = default;

std::string PictureStreamCheck::take(const unsigned char* data, size_t size) {
  if (!fault_.empty() || size == 0) return fault_;
  taken_ += size;
  if (!started_) {
    started_ = true;
    // The first byte tells the two apart; each checks its own signature in full.
    if (data[0] == kPngSignature[0]) {
      png_ = std::make_unique<Png>();
    } else if (data[0] == 0xff) {
      jpeg_ = std::make_unique<Jpeg>();
    } else {
      fault_ = "neither a PNG nor a JPEG";
      return fault_;
    }
  }
  fault_ = png_ ? png_->take(data, size, header_) : jpeg_->take(data, size, header_);
  return fault_;
}

std::string PictureStreamCheck::finish() {
  if (!fault_.empty()) return fault_;
  if (!started_) return fault_ = "an empty file";
  fault_ = png_ ? png_->finish() : jpeg_->finish();
  return fault_;
}

}  // namespace drn

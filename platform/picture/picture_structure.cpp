#include "platform/picture/picture_structure.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

namespace drn {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

uint32_t bigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool readExactly(FILE* f, void* into, size_t size) {
  return std::fread(into, 1, size, f) == size;
}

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

class Inflater {
 public:
  Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Empty while the stream is sound so far.
  std::string feed(const unsigned char* data, size_t size, RowWalker& rows) {
    if (!ok_) return "cannot inflate";
    if (ended_) return "";  // data after the stream's end is ignored, as decoders do
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    while (stream_.avail_in > 0 && !ended_) {
      stream_.next_out = out_.data();
      stream_.avail_out = static_cast<uInt>(out_.size());
      const int code = inflate(&stream_, Z_NO_FLUSH);
      if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
        return "the image data does not inflate";
      if (!rows.take(out_.data(), out_.size() - stream_.avail_out))
        return "the image data does not fit the header";
      if (code == Z_STREAM_END) ended_ = true;
      if (code == Z_BUF_ERROR && stream_.avail_out != 0) break;
    }
    return "";
  }
  bool ended() const { return ended_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
  bool ended_ = false;
  std::array<unsigned char, 32 * 1024> out_{};
};

std::string pngFault(FILE* f) {
  std::array<unsigned char, 8> signature{};
  if (!readExactly(f, signature.data(), signature.size())) return "no PNG signature";
  std::unique_ptr<RowWalker> rows;
  Inflater inflater;
  bool palette = false, needsPalette = false, seenData = false, dataEnded = false;
  std::vector<unsigned char> buffer(64 * 1024);
  for (int chunk = 0;; ++chunk) {
    std::array<unsigned char, 8> head{};
    if (!readExactly(f, head.data(), head.size())) return "no IEND chunk";
    const uint32_t length = bigEndian32(head.data());
    if (length > 0x7fffffff) return "a chunk length out of range";
    const std::string type(reinterpret_cast<const char*>(&head[4]), 4);
    for (unsigned char c : type)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return "a chunk type not in letters";
    const bool critical = (head[4] & 0x20) == 0;
    if (chunk == 0 && type != "IHDR") return "IHDR is not the first chunk";
    if (type == "IDAT") {
      if (dataEnded) return "IDAT chunks are not consecutive";
      if (needsPalette && !palette) return "no palette before the image data";
      seenData = true;
    } else if (seenData) {
      dataEnded = true;
    }

    uLong crc = crc32(0, &head[4], 4);
    std::vector<unsigned char> small;  // IHDR and PLTE are kept to be read
    for (uint32_t left = length; left > 0;) {
      const size_t step = std::min<size_t>(left, buffer.size());
      if (!readExactly(f, buffer.data(), step)) return "the " + type + " chunk is cut short";
      crc = crc32(crc, buffer.data(), static_cast<uInt>(step));
      if (type == "IHDR" || type == "PLTE")
        small.insert(small.end(), buffer.begin(), buffer.begin() + step);
      if (type == "IDAT") {
        // Inflated as it is read; a CRC fault found after it still refuses the file.
        if (!rows) return "IHDR is missing";
        std::string fault = inflater.feed(buffer.data(), step, *rows);
        if (!fault.empty()) return fault;
      }
      left -= static_cast<uint32_t>(step);
    }
    std::array<unsigned char, 4> stored{};
    if (!readExactly(f, stored.data(), stored.size())) return "the " + type + " chunk is cut short";
    // A decoder drops an ancillary chunk whose CRC fails and goes on; a critical one stops it.
    if (critical && bigEndian32(stored.data()) != crc) return "the " + type + " chunk's CRC fails";

    if (type == "IHDR") {
      if (chunk != 0) return "a second IHDR";
      if (length != 13) return "IHDR has the wrong length";
      const uint32_t width = bigEndian32(&small[0]), height = bigEndian32(&small[4]);
      const int depth = small[8], colourType = small[9];
      const int bits = bitsPerPixel(depth, colourType);
      if (width == 0 || height == 0) return "an empty picture";
      if (bits == 0) return "an invalid bit depth or colour type";
      if (small[10] != 0 || small[11] != 0 || small[12] > 1)
        return "an unknown compression, filter or interlace method";
      needsPalette = colourType == 3;
      rows = std::make_unique<RowWalker>(rowRuns(width, height, bits, small[12] == 1));
    } else if (type == "PLTE") {
      if (palette || seenData) return "a misplaced palette";
      if (length == 0 || length % 3 != 0 || length > 256 * 3) return "a palette of a wrong size";
      palette = true;
    } else if (type == "IEND") {
      if (!seenData) return "no image data";
      if (!inflater.ended() || !rows->complete()) return "the image data is cut short";
      return "";
    } else if (critical && type != "IDAT") {
      return "an unknown critical chunk " + type;
    }
  }
}

bool isStandalone(int marker) {
  return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8);
}

bool isStartOfFrame(int marker) {
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::string jpegFault(FILE* f) {
  if (std::fgetc(f) != 0xff || std::fgetc(f) != 0xd8) return "no start of image";
  bool frame = false, scanned = false;
  bool inScan = false;  // entropy-coded data follows the scan header until the next marker
  for (;;) {
    int c = std::fgetc(f);
    if (c == EOF) return "no end of image marker";
    if (c != 0xff) {
      if (inScan) continue;
      return "a byte outside any segment";
    }
    int marker = std::fgetc(f);
    while (marker == 0xff) marker = std::fgetc(f);  // fill bytes
    if (marker == EOF) return "no end of image marker";
    if (marker == 0x00 || (marker >= 0xd0 && marker <= 0xd7)) {
      if (inScan) continue;  // a stuffed byte or a restart marker inside the scan
      if (marker == 0x00) return "a byte outside any segment";
    }
    if (marker == 0xd9) return scanned ? "" : "the end of image before any scan";
    if (isStandalone(marker)) continue;
    inScan = false;
    std::array<unsigned char, 2> len{};
    if (!readExactly(f, len.data(), len.size())) return "a segment is cut short";
    const int length = (len[0] << 8) | len[1];
    if (length < 2) return "a segment of a wrong length";
    if (isStartOfFrame(marker)) frame = true;
    if (marker == 0xda && !frame) return "a scan before the frame header";
    if (std::fseek(f, length - 2, SEEK_CUR) != 0) return "a segment is cut short";
    // fseek succeeds past the end; the next read finds it.
    if (marker == 0xda) inScan = scanned = true;
  }
}

}  // namespace

std::string pictureStructureFault(const std::string& path, const PictureHeader& header) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) return "cannot read the picture";
  return header.format == PictureHeader::Format::Png ? pngFault(f.get()) : jpegFault(f.get());
}

}  // namespace drn

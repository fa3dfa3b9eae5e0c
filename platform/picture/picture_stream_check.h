#pragma once
// Whether a PNG or JPEG file is whole, checked as its bytes come, in pieces of any size: the
// faults a decoder stops at or paints over (a broken chunk, data cut short, no end marker) are
// found in one pass that holds no more than a few kilobytes of the file at once, and a fault is
// known as soon as the byte that shows it has been taken, so a download can be stopped there.
//
// PNG: the signature, IHDR first with a valid depth and colour type, a palette where one is
// needed, every critical chunk's CRC, consecutive IDAT chunks whose zlib stream inflates to
// exactly the rows IHDR asks for with a valid filter byte on each, and IEND. JPEG: every segment
// whole, a frame header (with its size) among the first segments and before the first scan, and
// the end marker after the last scan. Bytes after IEND or the end marker are ignored, as decoders
// do.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/picture/picture_header.h"

namespace drn {

class PictureStreamCheck {
 public:
  PictureStreamCheck();
  ~PictureStreamCheck();
  PictureStreamCheck(const PictureStreamCheck&) = delete;
  PictureStreamCheck& operator=(const PictureStreamCheck&) = delete;

  // The file's next bytes. Empty while what came so far can still begin a whole picture;
  // otherwise what is wrong, and the same for every later call.
  std::string take(const unsigned char* data, size_t size);
  // After the last byte: empty when the file is a whole picture, otherwise what is wrong.
  std::string finish();
  // The format and the size the file claims, once its IHDR or first frame header has been read
  // (sides past int's range read as its largest value); not checked against any bound.
  const std::optional<PictureHeader>& header() const { return header_; }
  // Bytes taken so far.
  size_t taken() const { return taken_; }

 private:
  struct Png;
  struct Jpeg;
  std::string fault_;
  std::optional<PictureHeader> header_;
  size_t taken_ = 0;
  bool started_ = false;  // the first byte has chosen the format
  std::unique_ptr<Png> png_;
  std::unique_ptr<Jpeg> jpeg_;
};

}  // namespace drn

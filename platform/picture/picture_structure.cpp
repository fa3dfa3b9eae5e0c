/*
 * Feeds a file to a PictureStreamCheck in pieces of up to 64 KiB and stops at the first fault,
 * with the file closed on every return.
 */
#include "platform/picture/picture_structure.h"

#include <array>
#include <cstdio>
#include <memory>

#include "platform/picture/picture_stream_check.h"

namespace drn {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

std::string pictureStructureFault(const std::string& path) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) return "cannot read the picture";
  PictureStreamCheck check;
  std::array<unsigned char, 64 * 1024> buffer;
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), f.get());
    if (got == 0) break;
    std::string fault = check.take(buffer.data(), got);
    if (!fault.empty()) return fault;
  }
  // A read of 0 bytes means the end or an error; telling them apart here keeps a disk failure from
  // being reported as a cut-short picture.
  if (std::ferror(f.get())) return "cannot read the picture";
  return check.finish();
}

}  // namespace drn

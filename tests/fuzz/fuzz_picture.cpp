// Any downloaded body goes through the picture check without crashing or hanging, gets the same
// verdict whether it comes whole or in pieces, and a body the check passes decodes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/picture/picture_decode.h"
#include "platform/picture/picture_header.h"
#include "platform/picture/picture_stream_check.h"
#include "platform/picture/picture_structure.h"

namespace {

const std::string& scratchFile() {
  static const std::string path = [] {
    std::string pattern = "/tmp/drn-fuzz-picture-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::string fault = drn::pictureStructureFault(path);
  // The same bytes in pieces of 1 to 64 bytes, as a download's arrive.
  drn::PictureStreamCheck pieces;
  std::string pieceFault;
  for (size_t at = 0, k = 0; at < size && pieceFault.empty(); ++k) {
    const size_t step = std::min<size_t>(size - at, 1 + (data[k % size] & 63));
    pieceFault = pieces.take(data + at, step);
    at += step;
  }
  if (pieceFault.empty()) pieceFault = pieces.finish();
  if (pieceFault.empty() != fault.empty()) std::abort();
  auto header = drn::readDecodableHeader(path);
  if (!header) return 0;
  // A small whole PNG decodes: the check and the decoder agree on what is whole.
  if (fault.empty() && header->format == drn::PictureHeader::Format::Png &&
      int64_t{header->width} * header->height <= 1 << 16 && !drn::decodePicture(path, 0, 0))
    std::abort();
  return 0;
}

#pragma once
// The buffers the export's bands are read back into. The encoder holds a band's buffer until its
// rows are compressed; after that the buffer is filled again rather than a new one mapped and
// faulted in for every band.
#include <memory>
#include <vector>

#include "platform/pixels/pixel_buffer.h"

namespace drn {

class BandBuffers {
 public:
  // A buffer nobody else holds any more, or a new one.
  std::shared_ptr<PixelBuffer> free() {
    for (const auto& b : buffers_)
      if (b.use_count() == 1) return b;
    return buffers_.emplace_back(std::make_shared<PixelBuffer>());
  }

 private:
  std::vector<std::shared_ptr<PixelBuffer>> buffers_;
};

}  // namespace drn

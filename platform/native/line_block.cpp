/*
 * Appends a line's bytes, then records where they end.
 */
#include "platform/native/line_block.h"

#include "platform/runtime/check.h"

namespace drn {

void LineBlock::add(std::string_view line) {
  // The subtraction cannot wrap while text_ stays within the limit.
  DRN_CHECK(line.size() <= kMaxBytes - text_.size(), "a line block past 4 GiB");
  text_.append(line);
  ends_.push_back(static_cast<uint32_t>(text_.size()));
}

}  // namespace drn

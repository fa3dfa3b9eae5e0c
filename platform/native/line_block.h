#pragma once
// Lines of text kept back to back in one buffer, with where each ends: many short lines cost their
// bytes and four more each, instead of a string object and an allocation of their own apiece.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drn {

class LineBlock {
 public:
  // A block holds up to 4 GiB of text (the ends are 32-bit).
  static constexpr size_t kMaxBytes = UINT32_MAX;

  LineBlock() = default;
  // Room for `bytes` of text made at once, so that a block filled to a known size never copies
  // itself while it grows.
  explicit LineBlock(size_t bytes) { text_.reserve(bytes); }

  void add(std::string_view line);
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The bytes of every line together.
  size_t bytes() const { return text_.size(); }
  std::string_view operator[](size_t k) const {
    const uint32_t start = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(text_).substr(start, ends_[k] - start);
  }

 private:
  std::string text_;
  std::vector<uint32_t> ends_;
};

}  // namespace drn

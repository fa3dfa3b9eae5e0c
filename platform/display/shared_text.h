#pragma once
// An immutable text that copies share: one allocation holds the count of holders, the length and
// the bytes, and a copy costs a pointer. For texts that many display objects hold alike (every
// tile's currency icon names the same file) and for long lists of objects, where a string's
// 32 bytes in each object count.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace drn {

class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::string_view text);
  SharedText(const SharedText& other) noexcept : block_(other.block_) { hold(); }
  SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedText& operator=(const SharedText& other) noexcept;
  SharedText& operator=(SharedText&& other) noexcept;
  ~SharedText() { release(); }

  std::string_view view() const {
    return block_ ? std::string_view(reinterpret_cast<const char*>(block_ + 1), block_->size)
                  : std::string_view();
  }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return !block_; }

 private:
  // The text's bytes follow the block.
  struct Block {
    std::atomic<uint32_t> holders;
    uint32_t size;
  };
  void hold() const;
  void release();

  Block* block_ = nullptr;
};

}  // namespace drn

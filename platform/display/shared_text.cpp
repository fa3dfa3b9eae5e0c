/*
 * Manages one counted heap block per non-empty text: construction starts the count at one, copies
 * raise it, moves hand the pointer over, and the last release frees it. An empty text has no
 * block.
 */
#include "platform/display/shared_text.h"

#include <cstring>
#include <new>

#include "platform/runtime/check.h"

namespace drn {

SharedText::SharedText(std::string_view text) {
  if (text.empty()) return;
  DRN_CHECK(text.size() <= UINT32_MAX, "a shared text past 4 GiB");
  void* memory = ::operator new(sizeof(Block) + text.size());
  block_ = new (memory) Block{{1}, static_cast<uint32_t>(text.size())};
  std::memcpy(reinterpret_cast<char*>(block_ + 1), text.data(), text.size());
}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
  // Equal blocks, self-assignment included, leave the count alone.
  if (block_ != other.block_) {
    other.hold();
    release();
    block_ = other.block_;
  }
  return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
  if (this != &other) {
    release();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

void SharedText::hold() const {
  // Relaxed is enough, since the caller's own hold already keeps the block alive.
  if (block_) block_->holders.fetch_add(1, std::memory_order_relaxed);
}

void SharedText::release() {
  // Acquire-release makes the other holders' use of the block happen before the last one destroys
  // it.
  if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block_->~Block();
    ::operator delete(block_);
  }
  block_ = nullptr;
}

}  // namespace drn

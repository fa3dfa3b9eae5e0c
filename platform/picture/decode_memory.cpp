/*
 * Keeps one byte count under a mutex; acquire blocks on it until release makes room.
 */
#include "platform/picture/decode_memory.h"

namespace drn {

void DecodeMemory::acquire(size_t bytes) {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= limit_; });
  held_ += bytes;
}

void DecodeMemory::release(size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
  }
  // Waiters need different amounts, so each must test again.
  freed_.notify_all();
}

size_t DecodeMemory::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

}  // namespace drn

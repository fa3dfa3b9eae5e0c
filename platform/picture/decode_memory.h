#pragma once
// A byte semaphore over the pixel memory the decode workers hold at once: a decode takes what it
// will hold before it allocates, and waits while the others hold too much. A decode that alone
// needs more than the limit still goes, once nothing else is held, so no picture waits for ever.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace drn {

class DecodeMemory {
 public:
  explicit DecodeMemory(size_t limit) : limit_(limit) {}
  void acquire(size_t bytes);
  void release(size_t bytes);
  size_t held() const;
  size_t limit() const { return limit_; }

 private:
  const size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  size_t held_ = 0;
};

// What the decode workers may hold together by default: many tiles' rows and outputs at once, and
// one whole picture of the largest size the header check lets through at a time.
inline constexpr size_t kDefaultDecodeMemory = size_t{64} << 20;

}  // namespace drn

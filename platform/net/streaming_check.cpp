#include "platform/net/streaming_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/runtime/worker_pool.h"

namespace drn {

namespace {

// One read's worth, on the stack of the pool's thread: the only buffer a waiting check costs is
// its own state.
constexpr size_t kReadBytes = 64 * 1024;

}  // namespace

StreamingCheck::StreamingCheck(WorkerPool& pool, std::unique_ptr<BodyCheck> check)
    : pool_(pool), check_(std::move(check)) {}

void StreamingCheck::setPath(const std::string& path) {
  std::lock_guard lock(mutex_);
  path_ = path;
}

void StreamingCheck::written(int64_t size) {
  std::lock_guard lock(mutex_);
  if (size <= written_) return;
  written_ = size;
  scheduleLocked();
}

void StreamingCheck::complete(int64_t size, std::function<void(const std::string&)> done) {
  std::lock_guard lock(mutex_);
  written_ = std::max(written_, size);
  completeSize_ = size;
  done_ = std::move(done);
  // The body's last byte has come: its verdict and its rename are all that keep its completion
  // waiting, so they go before the bodies still arriving, which only keep up with their transfer.
  scheduleLocked(true);
}

void StreamingCheck::abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  done_ = nullptr;
}

std::string StreamingCheck::refusal() const {
  std::lock_guard lock(mutex_);
  return fault_;
}

void StreamingCheck::scheduleLocked(bool first) {
  if (abandoned_ || running_) return;
  if (jobs_ > 0 && (!first || firstQueued_)) return;
  ++jobs_;
  if (!first) return pool_.submit([self = shared_from_this()] { self->run(false); });
  firstQueued_ = true;
  pool_.submitFirst([self = shared_from_this()] { self->run(true); });
}

void StreamingCheck::run(bool first) {
  std::unique_lock lock(mutex_);
  if (first) firstQueued_ = false;
  if (running_) {  // the other job goes on to the end of what there is
    --jobs_;
    return;
  }
  running_ = true;
  for (;;) {
    if (abandoned_) break;
    if (fault_.empty() && fed_ < written_) {
      // Read outside the lock: the transfer goes on writing and saying so meanwhile.
      const std::string path = path_;
      const int64_t from = fed_, until = written_;
      lock.unlock();
      int64_t reached = from;
      std::string fault = feed(path, from, until, reached);
      lock.lock();
      fed_ = reached;
      if (!fault.empty()) {
        fault_ = std::move(fault);
        refused_.store(true, std::memory_order_release);
      }
      continue;
    }
    if (!completeSize_ || (fault_.empty() && fed_ < *completeSize_)) break;
    // Every byte is in (or the body is refused): the verdict, still as the one job.
    if (fault_.empty()) {
      fault_ = check_->finish();
      if (!fault_.empty()) refused_.store(true, std::memory_order_release);
    }
    auto done = std::exchange(done_, nullptr);
    const std::string verdict = fault_;
    running_ = false;
    --jobs_;
    abandoned_ = true;  // nothing more to read
    lock.unlock();
    if (done) done(verdict);
    return;
  }
  running_ = false;
  --jobs_;
}

std::string StreamingCheck::feed(const std::string& path, int64_t from, int64_t until,
                                 int64_t& reached) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return "cannot read the body back: " + std::string(std::strerror(errno));
  std::array<unsigned char, kReadBytes> buffer;
  std::string fault;
  for (int64_t at = from; at < until && fault.empty();) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(until - at, kReadBytes));
    const ssize_t got = ::pread(fd, buffer.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      fault = got < 0 ? "cannot read the body back: " + std::string(std::strerror(errno))
                      : "the body's file is shorter than what was written";
      break;
    }
    fault = check_->take(buffer.data(), static_cast<size_t>(got));
    at += got;
    reached = at;
  }
  ::close(fd);
  return fault;
}

}  // namespace drn

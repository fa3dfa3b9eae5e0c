#pragma once
// Runs a download's BodyCheck on a worker pool while the body is still arriving. The transfer says
// how much of its file has been written; a job on the pool reads on from where the check stopped
// and feeds it, so every byte is fed once, in order, and when the last one is written only what
// came since the previous read is left to check. The bytes are read back from the file (just
// written, so from the page cache) rather than queued in memory: however far the check falls
// behind a fast transfer, it holds no more than one read's buffer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/body_check.h"

namespace drn {

class WorkerPool;

class StreamingCheck : public std::enable_shared_from_this<StreamingCheck> {
 public:
  // `pool` must outlive every job it is given (it waits for running ones as it goes).
  StreamingCheck(WorkerPool& pool, std::unique_ptr<BodyCheck> check);
  StreamingCheck(const StreamingCheck&) = delete;
  StreamingCheck& operator=(const StreamingCheck&) = delete;

  // The file the body is written to; it keeps its name while a part of it waits for a resume.
  void setPath(const std::string& path);
  // The file's first `size` bytes are written and may be read. Any thread.
  void written(int64_t size);
  // No more bytes come. Once the check has been fed all `size` bytes (or has refused them),
  // `done` runs on the pool with the verdict: empty when the body is accepted.
  void complete(int64_t size, std::function<void(const std::string& verdict)> done);
  // The body is not wanted any more: nothing more is read.
  void abandon();

  // Whether the check has refused the body, and why. Any thread.
  bool refused() const { return refused_.load(std::memory_order_acquire); }
  std::string refusal() const;
  // The check itself, for what it learnt of the body, once `complete`'s `done` has run.
  std::shared_ptr<BodyCheck> check() const { return check_; }

 private:
  // A job for what is left, unless one is running (it sees it before it stops) or queued. `first`
  // queues it ahead of the pool's other jobs, even beside a job queued at the back.
  void scheduleLocked(bool first = false);
  void run(bool first);
  // Feeds bytes [from, until) of the file at `path`, `reached` following; a refusal or a read
  // fault, or empty.
  std::string feed(const std::string& path, int64_t from, int64_t until, int64_t& reached);

  WorkerPool& pool_;
  std::shared_ptr<BodyCheck> check_;
  mutable std::mutex mutex_;
  std::string path_;
  int64_t written_ = 0;
  int64_t fed_ = 0;
  int jobs_ = 0;          // queued or running
  bool running_ = false;  // only the running job touches the check
  bool firstQueued_ = false;
  bool abandoned_ = false;
  std::string fault_;
  std::optional<int64_t> completeSize_;
  std::function<void(const std::string&)> done_;
  std::atomic<bool> refused_{false};
};

}  // namespace drn

#include "platform/runtime/worker_pool.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/runtime/thread_name.h"

namespace drn {

WorkerPool::WorkerPool(int threads, const char* name) {
  for (int i = 0; i < std::max(1, threads); ++i)
    threads_.emplace_back([this, name] {
      nameThisThread(name);
      work();
    });
}

WorkerPool::~WorkerPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  ready_.notify_all();
  // Outside the lock: a dropped job's destructor may submit (refused now) or wait for a running
  // job, which may itself submit.
  dropped.clear();
  for (auto& t : threads_) t.join();
}

void WorkerPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    // A pool that is stopping takes no more work; the job is let go below, outside the lock.
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void WorkerPool::submitFirst(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_front(std::move(job));
  }
  ready_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) {
        // SDL keeps per-thread state (its error message) for threads it did not start.
        SDL_TLSCleanup();
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace drn

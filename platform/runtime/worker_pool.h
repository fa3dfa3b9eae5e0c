#pragma once
// A few threads that run queued jobs in order of submission (those submitted first apart); jobs may
// call into SDL. The destructor
// drops jobs that have not started (destroying them outside the pool's lock, so a job's destructor
// may submit or wait) and waits for the running ones; a job submitted meanwhile is dropped too.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace drn {

class WorkerPool {
 public:
  // `name` is what each thread is called in the system's tools.
  WorkerPool(int threads, const char* name);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> job);
  // Before every job that has not started: for one that ends a piece of work someone waits on,
  // where the queued ones only keep up with theirs.
  void submitFirst(std::function<void()> job);

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace drn

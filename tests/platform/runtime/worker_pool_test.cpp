// The pool's end: jobs it drops are destroyed outside its lock.
#include "platform/runtime/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace drn {
namespace {

using namespace std::chrono_literals;

// Flags that threads set and wait for, each wait bounded so that a fault fails the test instead
// of hanging it.
struct Flags {
  std::mutex m;
  std::condition_variable cv;
  bool running = false, dropping = false, dropDone = false, submitted = false, poolGone = false;
  bool dropSawSubmit = false;  // the dropped job's wait ended because the running job submitted
  void set(bool Flags::*flag) {
    {
      std::lock_guard hold(m);
      this->*flag = true;
    }
    cv.notify_all();
  }
  bool waitFor(bool Flags::*flag, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock hold(m);
    return cv.wait_for(hold, timeout, [&] { return this->*flag; });
  }
};

// Runs `fn` when it is destroyed, as a job's captures are when the job is dropped.
struct OnDestroy {
  std::function<void()> fn;
  ~OnDestroy() {
    if (fn) fn();
  }
};

// One thread, busy with a running job, so the second job waits in the queue and is dropped when
// the pool goes. Its destructor submits to the pool, or waits for the running job, which submits.
TEST(WorkerPool, ADroppedJobsDestructorMaySubmitOrWaitForARunningJob) {
  struct Case {
    const char* what;
    bool dropWaitsForRunning;
  };
  for (const Case c : {Case{"the dropped job submits", false},
                       Case{"the dropped job waits for a running job that submits", true}}) {
    SCOPED_TRACE(c.what);
    auto flags = std::make_shared<Flags>();
    auto* pool = new WorkerPool(1, "test-pool");
    pool->submit([flags, pool, waits = c.dropWaitsForRunning] {
      flags->set(&Flags::running);
      if (waits) {
        if (flags->waitFor(&Flags::dropping)) pool->submit([] {});
        flags->set(&Flags::submitted);
      } else {
        flags->waitFor(&Flags::dropDone);
      }
    });
    ASSERT_TRUE(flags->waitFor(&Flags::running));
    auto guard = std::make_shared<OnDestroy>();
    guard->fn = [flags, pool, waits = c.dropWaitsForRunning] {
      flags->set(&Flags::dropping);
      if (waits) {
        const bool saw = flags->waitFor(&Flags::submitted);
        std::lock_guard hold(flags->m);
        flags->dropSawSubmit = saw;
      } else {
        pool->submit([] {});
      }
      flags->set(&Flags::dropDone);
    };
    pool->submit([guard = std::move(guard)] {});
    std::thread ending([flags, pool] {
      delete pool;
      flags->set(&Flags::poolGone);
    });
    const bool gone = flags->waitFor(&Flags::poolGone, 20s);
    EXPECT_TRUE(gone) << "the pool's end deadlocked on its dropped job";
    if (!gone) {
      ending.detach();  // stuck for good; the pool is leaked with it
      continue;
    }
    ending.join();
    EXPECT_TRUE(flags->dropDone);
    if (c.dropWaitsForRunning) {
      EXPECT_TRUE(flags->dropSawSubmit) << "the running job's submit waited";
    }
  }
}

}  // namespace
}  // namespace drn

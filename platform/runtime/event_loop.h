#pragma once
// The one event thread's queue: work posted from other threads, timers, and per-turn hooks.
// `runOnce()` runs the posts, then the due timers, then the hooks. It is one step of the host's
// pump, which polls input before it and advances transitions, draws the frame and frees removed
// objects after it (platform/host/host.cpp). Nothing here blocks except `waitForWork`, which
// sleeps until the time it is given or a post or a `wake()`, whichever is first; the host works
// out that time from the next timer and the next frame. A host that sleeps elsewhere (in SDL's
// event wait, say) hands a waker to `setWaker`, so that posts reach it too.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/runtime/clock.h"

namespace drn {

using TimerId = uint64_t;

class EventLoop {
 public:
  explicit EventLoop(const Clock& clock);
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  const Clock& clock() const { return clock_; }

  // Thread-safe: runs `fn` on the event thread at the next turn.
  void post(std::function<void()> fn);

  // One-shot timer `ms` milliseconds from now (by the loop's clock). Event thread only.
  TimerId setTimeout(int64_t ms, std::function<void()> fn);
  void cancel(TimerId id);
  bool hasTimers() const { return !timers_.empty(); }
  // Milliseconds until the earliest timer, or -1 when none is set.
  int64_t msUntilNextTimer() const;

  // Hooks run once per turn, in registration order, after posts and timers and so before the
  // host advances transitions and draws. A hook is something that moves (a scroll container's
  // coast, say): while one is registered the host draws every frame, so it is removed as soon as
  // its motion ends. Returns an id for removal.
  using Hook = std::function<void()>;
  int addHook(Hook hook);
  void removeHook(int id);
  bool hasHooks() const { return !hooks_.empty(); }

  // One turn: posted work, due timers, hooks. Returns the number of callbacks run (posts+timers).
  int runOnce();

  // Sleeps up to `maxMs` (a negative number: for as long as it takes) or until something is
  // posted. Wakes early on `wake()`.
  void waitForWork(int64_t maxMs);
  // Thread-safe: ends the current or the next wait, here and through the waker.
  void wake();
  // Called, on whichever thread posts or wakes, when the loop has work for its next turn; at most
  // once between two turns. Set before other threads may post.
  void setWaker(std::function<void()> waker);

  void quit(int exitCode = 0);
  bool quitting() const { return quit_; }
  int exitCode() const { return exitCode_; }

 private:
  struct Timer {
    TimerId id;
    std::function<void()> fn;
  };
  const Clock& clock_;
  std::mutex mutex_;
  std::condition_variable wakeup_;
  std::vector<std::function<void()>> posted_;
  bool woken_ = false;
  bool wakerCalled_ = false;  // since the last turn
  std::function<void()> waker_;
  // Ordered by (due time, id) so equal deadlines fire in the order they were set; `dueOf_` finds
  // a timer's place by its id, so a cancel costs a look-up, not a walk over every timer.
  std::map<std::pair<int64_t, TimerId>, std::function<void()>> timers_;
  std::unordered_map<TimerId, int64_t> dueOf_;
  TimerId nextTimer_ = 1;
  std::vector<std::pair<int, Hook>> hooks_;
  int nextHook_ = 1;
  bool quit_ = false;
  int exitCode_ = 0;
};

}  // namespace drn

/*
 * The mutex guards the posts, the wake flags and the waker, which other threads reach; timers and
 * hooks are unlocked and stay on the event thread. A post or wake sets woken_, which ends a wait,
 * and the next runOnce clears it as it takes the posts.
 */
#include "platform/runtime/event_loop.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace drn {

EventLoop::EventLoop(const Clock& clock) : clock_(clock) {}

void EventLoop::post(std::function<void()> fn) {
  bool callWaker = false;
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
    woken_ = true;
    // The exchange lets only the first post or wake since the last turn call the waker.
    callWaker = waker_ && !std::exchange(wakerCalled_, true);
  }
  wakeup_.notify_one();
  // Called outside the lock, so a waker that calls back into the loop does not deadlock.
  if (callWaker) waker_();
}

void EventLoop::setWaker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

TimerId EventLoop::setTimeout(int64_t ms, std::function<void()> fn) {
  TimerId id = nextTimer_++;
  const int64_t due = clock_.nowMs() + std::max<int64_t>(ms, 0);
  timers_.emplace(std::make_pair(due, id), std::move(fn));
  dueOf_.emplace(id, due);
  return id;
}

void EventLoop::cancel(TimerId id) {
  auto due = dueOf_.find(id);
  if (due == dueOf_.end()) return;
  // The callback is let go after the timer has left both maps: its captures' destructors may set
  // or cancel timers themselves.
  std::function<void()> dropped;
  if (auto it = timers_.find({due->second, id}); it != timers_.end()) {
    dropped = std::move(it->second);
    timers_.erase(it);
  }
  dueOf_.erase(due);
}

int64_t EventLoop::msUntilNextTimer() const {
  if (timers_.empty()) return -1;
  return std::max<int64_t>(0, timers_.begin()->first.first - clock_.nowMs());
}

int EventLoop::addHook(Hook hook) {
  int id = nextHook_++;
  hooks_.emplace_back(id, std::move(hook));
  return id;
}

void EventLoop::removeHook(int id) {
  std::erase_if(hooks_, [id](const auto& h) { return h.first == id; });
}

int EventLoop::runOnce() {
  int ran = 0;
  std::vector<std::function<void()>> posted;
  {
    std::lock_guard lock(mutex_);
    posted.swap(posted_);
    woken_ = false;
    wakerCalled_ = false;
  }
  // Run unlocked from a local list, so a callback may post; that work waits for the next turn.
  for (auto& fn : posted) {
    fn();
    ++ran;
  }
  // Only timers already due when the turn began fire now; one set by a callback waits a turn.
  const int64_t now = clock_.nowMs();
  // Taken after the posts, so their zero-delay timers can still fire. With now at 100 and a limit
  // of 3, a callback's zero-delay timer gets (100, 3) and stops the loop.
  const TimerId limit = nextTimer_;
  while (!timers_.empty()) {
    auto it = timers_.begin();
    if (it->first.first > now || it->first.second >= limit) break;
    auto fn = std::move(it->second);
    // Out of both maps before the call, so the callback can cancel its own id harmlessly.
    dueOf_.erase(it->first.second);
    timers_.erase(it);
    fn();
    ++ran;
  }
  // A copy, so hooks may add or remove hooks while it is walked; changes show next turn.
  auto hooks = hooks_;
  for (auto& [id, hook] : hooks) hook();
  return ran;
}

void EventLoop::waitForWork(int64_t maxMs) {
  std::unique_lock lock(mutex_);
  // Testing the flag catches a wake that came before the wait began.
  auto woken = [this] { return woken_ || !posted_.empty(); };
  if (maxMs < 0) return wakeup_.wait(lock, woken);
  wakeup_.wait_for(lock, std::chrono::milliseconds(maxMs), woken);
}

void EventLoop::wake() {
  bool callWaker = false;
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
    callWaker = waker_ && !std::exchange(wakerCalled_, true);
  }
  wakeup_.notify_one();
  if (callWaker) waker_();
}

void EventLoop::quit(int exitCode) {
  quit_ = true;
  exitCode_ = exitCode;
  wake();
}

}  // namespace drn

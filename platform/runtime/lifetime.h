#pragma once
// What an owner (a scene, a client, a cache) embeds so that the work it starts ends with it:
// timers made through it are cancelled and loop hooks removed when it goes, and callbacks bound
// through it go quiet, so any of them may capture the owner's `this`. Nothing else guards itself
// by hand. Timers and hooks are the event thread's; a bound callback may be carried to another
// thread, but is called on the event thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/runtime/event_loop.h"

namespace drn {

class Lifetime {
 public:
  explicit Lifetime(EventLoop& loop);
  // Ends everything as endAll() does.
  ~Lifetime();
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  EventLoop& loop() const { return loop_; }

  TimerId setTimeout(int64_t ms, std::function<void()> fn);
  void cancel(TimerId id);
  size_t pending() const { return pending_->size(); }

  int addHook(EventLoop::Hook hook);
  void removeHook(int id);

  // `fn` as a callable that does nothing once this lifetime has ended.
  template <class F>
  auto bind(F fn) const {
    return [alive = std::weak_ptr<const void>(alive_), fn = std::move(fn)](auto&&... args) {
      if (!alive.expired()) fn(std::forward<decltype(args)>(args)...);
    };
  }
  // Whether a callable bound now would still run: for the rare caller that must know.
  std::weak_ptr<const void> token() const { return alive_; }

  // Cancels every timer, removes every hook and quiets every callback bound so far; what is made
  // through it afterwards works again.
  void endAll();

 private:
  EventLoop& loop_;
  // Shared with the timers' callbacks so a timer that fires can take itself off the list.
  std::shared_ptr<std::set<TimerId>> pending_;
  std::vector<int> hooks_;
  std::shared_ptr<const void> alive_;
};

}  // namespace drn

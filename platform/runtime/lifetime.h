#pragma once
// Timers that belong to an object (a scene, say): a timer set here never fires once its owner is
// gone, because the owner's destruction cancels every timer it still has pending. A callback may
// therefore capture the owner's `this`.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "platform/runtime/event_loop.h"

namespace drn {

class OwnedTimers {
 public:
  explicit OwnedTimers(EventLoop& loop);
  ~OwnedTimers();
  OwnedTimers(const OwnedTimers&) = delete;
  OwnedTimers& operator=(const OwnedTimers&) = delete;

  TimerId setTimeout(int64_t ms, std::function<void()> fn);
  void cancel(TimerId id);
  void cancelAll();
  size_t pending() const { return pending_->size(); }

 private:
  EventLoop& loop_;
  // Shared with the callbacks so a timer that fires can take itself off the list.
  std::shared_ptr<std::set<TimerId>> pending_;
};

}  // namespace drn

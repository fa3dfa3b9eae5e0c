#include "platform/runtime/owned_timers.h"

namespace drn {

OwnedTimers::OwnedTimers(EventLoop& loop)
    : loop_(loop), pending_(std::make_shared<std::set<TimerId>>()) {}

OwnedTimers::~OwnedTimers() {
  cancelAll();
}

TimerId OwnedTimers::setTimeout(int64_t ms, std::function<void()> fn) {
  auto id = std::make_shared<TimerId>(0);
  *id = loop_.setTimeout(ms, [pending = std::weak_ptr(pending_), id, fn = std::move(fn)] {
    auto list = pending.lock();
    if (!list || list->erase(*id) == 0) return;
    fn();
  });
  pending_->insert(*id);
  return *id;
}

void OwnedTimers::cancel(TimerId id) {
  if (pending_->erase(id)) loop_.cancel(id);
}

void OwnedTimers::cancelAll() {
  for (TimerId id : *pending_) loop_.cancel(id);
  pending_->clear();
}

}  // namespace drn

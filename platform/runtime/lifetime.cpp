/*
 * Records the ids of its timers and hooks so that endAll, which the destructor also runs,
 * withdraws just those from the shared loop. The loop must outlive it.
 */
#include "platform/runtime/lifetime.h"

#include <algorithm>

namespace drn {

Lifetime::Lifetime(EventLoop& loop)
    : loop_(loop),
      pending_(std::make_shared<std::set<TimerId>>()),
      alive_(std::make_shared<const char>(0)) {}

Lifetime::~Lifetime() {
  endAll();
}

TimerId Lifetime::setTimeout(int64_t ms, std::function<void()> fn) {
  // The callback needs an id that exists only once setTimeout returns, so both share a cell filled
  // in afterwards.
  auto id = std::make_shared<TimerId>(0);
  *id = loop_.setTimeout(ms, [pending = std::weak_ptr(pending_), id, fn = std::move(fn)] {
    auto list = pending.lock();
    if (!list || list->erase(*id) == 0) return;
    fn();
  });
  pending_->insert(*id);
  return *id;
}

void Lifetime::cancel(TimerId id) {
  if (pending_->erase(id)) loop_.cancel(id);
}

int Lifetime::addHook(EventLoop::Hook hook) {
  const int id = loop_.addHook(std::move(hook));
  hooks_.push_back(id);
  return id;
}

void Lifetime::removeHook(int id) {
  auto it = std::find(hooks_.begin(), hooks_.end(), id);
  if (it == hooks_.end()) return;
  hooks_.erase(it);
  loop_.removeHook(id);
}

void Lifetime::endAll() {
  for (TimerId id : *pending_) loop_.cancel(id);
  pending_->clear();
  for (int id : hooks_) loop_.removeHook(id);
  hooks_.clear();
  // Dropping the old token expires callables already bound; later ones watch the new token.
  alive_ = std::make_shared<const char>(0);
}

}  // namespace drn

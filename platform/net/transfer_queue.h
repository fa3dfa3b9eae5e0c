#pragma once
// Which asked-for transfer starts next. Transfers are bounded three ways: in flight over the whole
// client (each may hold a socket and a file), in flight per host (so that one host never takes
// every slot), and waiting (past that bound a request is refused at once, never dropped). A
// host's requests start in the order they were asked for; between hosts, free slots go round in
// turn, so a host with a long queue never keeps one with a short queue waiting.
//
// A started transfer that has received nothing for a while gives its host slot up (`yielded`): it
// stays in flight, still counted against the client's bound, but the next of its host's requests
// may start beside it. So stalled transfers hold sockets, never the queue.
#include <cstddef>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace drn {

struct TransferBounds {
  int inFlight = 64;
  int perHost = 32;
  size_t waiting = 50000;
};

template <class Request>
class TransferQueue {
 public:
  using Ptr = std::unique_ptr<Request>;
  enum class Admission { Start, Waiting, Refused };

  explicit TransferQueue(TransferBounds bounds) : bounds_(bounds) {
    if (bounds_.inFlight < 1) bounds_.inFlight = 1;
    if (bounds_.perHost < 1) bounds_.perHost = 1;
  }

  // Start: the caller starts `request` now. Waiting: the queue took it. Refused: the waiting bound
  // is reached and `request` stays with the caller, to be failed.
  Admission admit(const std::string& host, Ptr& request) {
    Host& h = hosts_[host];
    if (started_ < bounds_.inFlight && h.holding < bounds_.perHost && h.waiting.empty()) {
      ++started_;
      ++h.holding;
      return Admission::Start;
    }
    if (waiting_ >= bounds_.waiting) {
      if (h.holding == 0 && h.waiting.empty()) hosts_.erase(host);
      return Admission::Refused;
    }
    if (h.waiting.empty()) turn_.push_back(host);
    h.waiting.push_back(std::move(request));
    ++waiting_;
    return Admission::Waiting;
  }

  // A started transfer of `host` has ended; `heldHostSlot` is false once it had yielded. Returns
  // the requests that start in its place, each already counted as started.
  std::vector<Ptr> ended(const std::string& host, bool heldHostSlot) {
    --started_;
    if (heldHostSlot) releaseHostSlot(host);
    return startWhatFits();
  }

  // A started transfer of `host` gives its host slot up and stays in flight.
  std::vector<Ptr> yielded(const std::string& host) {
    releaseHostSlot(host);
    return startWhatFits();
  }

  // Takes every waiting request out, in no particular order.
  std::vector<Ptr> drain() {
    std::vector<Ptr> dropped;
    for (auto it = hosts_.begin(); it != hosts_.end();) {
      for (auto& request : it->second.waiting) dropped.push_back(std::move(request));
      it->second.waiting.clear();
      it = it->second.holding == 0 ? hosts_.erase(it) : std::next(it);
    }
    turn_.clear();
    waiting_ = 0;
    return dropped;
  }

  size_t waitingCount() const { return waiting_; }
  int startedCount() const { return started_; }
  const TransferBounds& bounds() const { return bounds_; }

 private:
  struct Host {
    std::deque<Ptr> waiting;
    int holding = 0;  // started and not yielded
  };

  void releaseHostSlot(const std::string& host) {
    auto found = hosts_.find(host);
    if (found == hosts_.end()) return;
    if (found->second.holding > 0) --found->second.holding;
    if (found->second.holding == 0 && found->second.waiting.empty()) hosts_.erase(found);
  }

  // Goes round the hosts that wait, one request each, until the client's bound is reached or no
  // waiting host is below its own.
  std::vector<Ptr> startWhatFits() {
    std::vector<Ptr> starting;
    size_t blockedInARow = 0;
    while (started_ < bounds_.inFlight && !turn_.empty() && blockedInARow < turn_.size()) {
      std::string host = std::move(turn_.front());
      turn_.pop_front();
      Host& h = hosts_[host];
      if (h.holding >= bounds_.perHost) {
        turn_.push_back(std::move(host));
        ++blockedInARow;
        continue;
      }
      blockedInARow = 0;
      starting.push_back(std::move(h.waiting.front()));
      h.waiting.pop_front();
      --waiting_;
      ++h.holding;
      ++started_;
      if (!h.waiting.empty()) turn_.push_back(std::move(host));
    }
    return starting;
  }

  TransferBounds bounds_;
  std::map<std::string, Host> hosts_;  // hosts with a transfer started or waiting
  std::deque<std::string> turn_;       // hosts with waiting requests, next slot first
  int started_ = 0;
  size_t waiting_ = 0;
};

}  // namespace drn

#pragma once
// The app's way to the history database: every job (opening the file, recording a listing,
// turning a wish on or off) runs in order on a thread of its own, so the event thread never waits
// on the disk; what a job learns of the current listing's marks comes back to the event thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/json/json.h"
#include "platform/runtime/lifetime.h"

namespace drn {

class EventLoop;

class ShopHistory {
 public:
  // `path`: the database in the documents directory the host accepted; empty when it refused
  // every one (the history is then off). `log` prints a line on the event thread; `nowMs` is UTC.
  ShopHistory(EventLoop& loop, std::string path, std::function<void(const std::string&)> log,
              std::function<int64_t()> nowMs);
  // Finishes every job asked for (a listing that arrived is recorded even as the app quits).
  ~ShopHistory();
  ShopHistory(const ShopHistory&) = delete;
  ShopHistory& operator=(const ShopHistory&) = delete;

  // Records the decoded listing (`cata`, whose `data` list is `urls`), which arrived at
  // `arrivedAtMs`; the tree is only read, and kept alive by the job.
  void recordListing(json::ValuePtr cata, json::List urls, int64_t arrivedAtMs);
  // Puts the item at listing position `n` on the wish list, or takes it off. The mark changes at
  // once; the database's answer follows.
  void toggleWish(int n);

  // Marks of the current listing by 1-based position.
  bool wished(int n) const;
  bool isNew(int n) const;
  // Runs on the event thread whenever the marks change.
  std::function<void()> onMarksChanged;
  // Every job asked for has come back to the event thread.
  bool settled() const { return asked_ == answered_; }
  // Whether the database is in use (false until the first job has come back, and when it is off).
  bool available() const { return available_; }

 private:
  struct Worker;
  struct Marks {
    std::vector<bool> wished, isNew;
  };
  void submit(std::function<Marks(Worker&)> job);
  void received(uint64_t job, Marks marks, bool available);

  EventLoop& loop_;
  std::function<void(const std::string&)> log_;
  Marks marks_;
  uint64_t asked_ = 0, answered_ = 0;
  bool available_ = false;
  std::unique_ptr<Worker> worker_;
  // The answers posted to the event thread are bound through it: quiet once the history is gone.
  Lifetime life_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace drn

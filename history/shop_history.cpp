#include "history/shop_history.h"

#include <utility>

#include "history/history_db.h"
#include "platform/runtime/event_loop.h"
#include "platform/runtime/thread_name.h"

namespace drn {

// Lives on the history's thread alone.
struct ShopHistory::Worker {
  std::string path;
  std::function<int64_t()> nowMs;
  bool tried = false;
  std::unique_ptr<HistoryDb> db;
  // Of the listing last recorded, what later jobs ask: the item at each position.
  ListingIdentities current;
  std::string notice;  // to log once, from the first job that opened the file

  HistoryDb* open() {
    if (!tried && !path.empty()) {
      tried = true;
      HistoryDb::Opened opened = HistoryDb::open(path, true, nowMs());
      db = std::move(opened.db);
      notice = std::move(opened.notice);
    }
    return db.get();
  }
};

ShopHistory::ShopHistory(EventLoop& loop, std::string path,
                         std::function<void(const std::string&)> log,
                         std::function<int64_t()> nowMs)
    : loop_(loop), log_(std::move(log)), worker_(std::make_unique<Worker>()), life_(loop) {
  worker_->path = std::move(path);
  worker_->nowMs = std::move(nowMs);
  thread_ = std::thread([this] {
    nameThisThread("drn-history");
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  });
}

ShopHistory::~ShopHistory() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

void ShopHistory::submit(std::function<Marks(Worker&)> job) {
  const uint64_t id = ++asked_;
  {
    std::lock_guard lock(mutex_);
    // Bound here, on the event thread: the answer is delivered there, and only while the history
    // lasts.
    auto answer = life_.bind([this, id](Marks& marks, bool available, const std::string& notice) {
      if (!notice.empty() && log_) log_(notice);
      received(id, std::move(marks), available);
    });
    jobs_.push_back([this, answer, job = std::move(job)] {
      Marks marks = job(*worker_);
      const bool available = worker_->db != nullptr;
      std::string notice = std::exchange(worker_->notice, {});
      loop_.post([answer, marks = std::move(marks), available,
                  notice = std::move(notice)]() mutable { answer(marks, available, notice); });
    });
  }
  ready_.notify_one();
}

namespace {

std::vector<bool> byPosition(const std::vector<int>& positions, const std::vector<bool>& marks) {
  std::vector<bool> out;
  for (size_t k = 0; k < positions.size(); ++k) {
    const size_t at = static_cast<size_t>(positions[k]);
    if (out.size() < at) out.resize(at);
    out[at - 1] = marks[k];
  }
  return out;
}

}  // namespace

void ShopHistory::recordListing(json::ValuePtr cata, json::List urls, int64_t arrivedAtMs) {
  if (!cata) return;
  submit([cata = std::move(cata), urls, arrivedAtMs](Worker& w) {
    // The entries are read from the tree (which the job holds) at each pass rather than held
    // whole: a listing of 100,000 items would otherwise keep tens of megabytes for the job.
    const ListingEntries entries = listingEntriesOf(urls, arrivedAtMs);
    w.current = identitiesOf(entries);
    Marks marks;
    HistoryDb* db = w.open();
    if (!db) return marks;
    db->record(entries);
    const ListingMarks found = db->marks(w.current);
    marks.wished = byPosition(found.positions, found.wished);
    marks.isNew = byPosition(found.positions, found.isNew);
    return marks;
  });
}

void ShopHistory::toggleWish(int n) {
  if (n < 1) return;
  if (marks_.wished.size() < static_cast<size_t>(n)) marks_.wished.resize(n);
  marks_.wished[n - 1] = !marks_.wished[n - 1];
  if (onMarksChanged) onMarksChanged();
  submit([n, isNew = marks_.isNew](Worker& w) {
    Marks marks;
    marks.isNew = isNew;
    HistoryDb* db = w.open();
    if (!db) return marks;
    for (const ListedIdentity& e : w.current.entries)
      if (e.position == n) db->setWish(e.identity, !db->isWished(e.identity), w.nowMs());
    const ListingMarks found = db->marks(w.current);
    marks.wished = byPosition(found.positions, found.wished);
    return marks;
  });
}

void ShopHistory::received(uint64_t job, Marks marks, bool available) {
  answered_ = job;
  available_ = available;
  // Only the latest job's answer counts: it has seen every change asked for before it.
  if (job != asked_) return;
  marks_ = std::move(marks);
  if (onMarksChanged) onMarksChanged();
}

bool ShopHistory::wished(int n) const {
  return n >= 1 && static_cast<size_t>(n) <= marks_.wished.size() && marks_.wished[n - 1];
}

bool ShopHistory::isNew(int n) const {
  return n >= 1 && static_cast<size_t>(n) <= marks_.isNew.size() && marks_.isNew[n - 1];
}

}  // namespace drn

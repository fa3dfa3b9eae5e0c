#pragma once
// Download checks for tests: one that keeps what it is fed (every piece in order, on which
// thread, how many checks were made and finished) and refuses when told to, at its end or once a
// number of bytes has been fed; one that leaves its verdict to the test.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/body_check.h"

namespace drn::test {

struct CheckRecord {
  std::mutex mutex;
  std::vector<std::string> pieces;
  std::vector<std::thread::id> threads;
  int made = 0, finished = 0;
  std::function<void()> atFinish;  // runs in finish(), on the check's thread

  std::string fed() {
    std::lock_guard lock(mutex);
    std::string all;
    for (const auto& piece : pieces) all += piece;
    return all;
  }
  size_t fedBytes() {
    std::lock_guard lock(mutex);
    size_t n = 0;
    for (const auto& piece : pieces) n += piece.size();
    return n;
  }
};

class RecordingCheck : public BodyCheck {
 public:
  RecordingCheck(std::shared_ptr<CheckRecord> record, std::string refusal, size_t refuseAfter)
      : record_(std::move(record)), refusal_(std::move(refusal)), refuseAfter_(refuseAfter) {}
  std::string take(const unsigned char* data, size_t size) override {
    std::lock_guard lock(record_->mutex);
    record_->pieces.emplace_back(reinterpret_cast<const char*>(data), size);
    record_->threads.push_back(std::this_thread::get_id());
    fed_ += size;
    return fed_ > refuseAfter_ ? refusal_ : "";
  }
  std::string finish() override {
    std::function<void()> atFinish;
    {
      std::lock_guard lock(record_->mutex);
      ++record_->finished;
      atFinish = record_->atFinish;
    }
    if (atFinish) atFinish();
    return refusal_;
  }

 private:
  std::shared_ptr<CheckRecord> record_;
  std::string refusal_;
  size_t refuseAfter_;
  size_t fed_ = 0;
};

// A check that takes every byte and leaves its verdict to `verdict`, called at the end.
class CheckAtTheEnd : public BodyCheck {
 public:
  explicit CheckAtTheEnd(std::function<std::string()> verdict) : verdict_(std::move(verdict)) {}
  std::string take(const unsigned char*, size_t) override { return ""; }
  std::string finish() override { return verdict_(); }

 private:
  std::function<std::string()> verdict_;
};

// Checks that record into `record`; with a `refusal`, they refuse the body at its end, or once
// more than `refuseAfter` bytes have been fed.
inline DownloadCheck recordingCheck(std::shared_ptr<CheckRecord> record, std::string refusal = "",
                                    size_t refuseAfter = SIZE_MAX) {
  return [record, refusal, refuseAfter] {
    {
      std::lock_guard lock(record->mutex);
      ++record->made;
    }
    return std::make_unique<RecordingCheck>(record, refusal, refuseAfter);
  };
}

}  // namespace drn::test

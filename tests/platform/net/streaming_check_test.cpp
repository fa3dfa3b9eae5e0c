// The streaming check on its pool: a body whose last byte has come is not kept waiting behind
// bodies that are still arriving.
#include "platform/net/streaming_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/worker_pool.h"
#include "tests/support/temp_dir.h"

namespace drn {
namespace {

using namespace std::chrono_literals;

// What the checks of one test were fed and when they finished, in the order it happened.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> events;
  void add(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return events;
  }
};

class JournalCheck : public BodyCheck {
 public:
  JournalCheck(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
  std::string take(const unsigned char*, size_t size) override {
    journal_.add(name_ + " fed " + std::to_string(size));
    return "";
  }
  std::string finish() override {
    journal_.add(name_ + " finished");
    return "";
  }

 private:
  std::string name_;
  Journal& journal_;
};

std::string writeBody(const std::string& dir, const std::string& name, size_t size) {
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  return path;
}

TEST(StreamingCheck, ABodyWhoseLastByteHasComeIsFinishedBeforeBodiesStillArrivingAreFed) {
  const std::string dir = test::makeTempDir("streaming-check");
  Journal journal;
  WorkerPool pool(1, "test-check");
  // The pool's one thread is held until both bodies have said how far they are.
  std::promise<void> release;
  pool.submit([held = release.get_future().share()] { held.wait_for(60s); });

  auto arriving =
      std::make_shared<StreamingCheck>(pool, std::make_unique<JournalCheck>("arriving", journal));
  arriving->setPath(writeBody(dir, "arriving", 5000));
  arriving->written(5000);

  auto whole =
      std::make_shared<StreamingCheck>(pool, std::make_unique<JournalCheck>("whole", journal));
  whole->setPath(writeBody(dir, "whole", 700));
  whole->written(300);  // queued behind the arriving body's job, as its first bytes came later
  std::promise<std::string> wholeVerdict;
  whole->complete(700, [&](const std::string& verdict) {
    journal.add("whole done");
    wholeVerdict.set_value(verdict);
  });

  release.set_value();
  auto verdict = wholeVerdict.get_future();
  ASSERT_EQ(verdict.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(verdict.get(), "");

  std::promise<void> arrivingDone;
  arriving->complete(5000, [&](const std::string&) { arrivingDone.set_value(); });
  ASSERT_EQ(arrivingDone.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_EQ(journal.all(),
            (std::vector<std::string>{"whole fed 700", "whole finished", "whole done",
                                      "arriving fed 5000", "arriving finished"}));
}

}  // namespace
}  // namespace drn

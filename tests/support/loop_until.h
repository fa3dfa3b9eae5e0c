#pragma once
// Driving a real event loop from a test until what it waits for has happened, with a deadline
// that fails the test instead of hanging it.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/runtime/clock.h"
#include "platform/runtime/event_loop.h"

namespace drn::test {

// Runs `loop` until `done` holds; false once `deadlineMs` of `clock`'s time has passed.
inline bool pumpUntil(EventLoop& loop, const Clock& clock, const std::function<bool()>& done,
                      int deadlineMs) {
  const int64_t end = clock.nowMs() + deadlineMs;
  while (!done()) {
    if (clock.nowMs() > end) return false;
    loop.runOnce();
    loop.waitForWork(10);
  }
  return true;
}

// The whole file, or nothing when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace drn::test

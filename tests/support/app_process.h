#pragma once
// The real app binary (or another program) run as a process by a test: its standard output and
// error gathered as they come, read line by line or to the end, and ended by a deadline rather
// than left to hang the test.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/sample-shop/sample_shop.h"

namespace drn::test {

std::string appBinary();

// The runner's environment without the app's own settings, plus those that point the app at
// `shop`, and SDL's offscreen and silent drivers.
std::vector<std::string> environmentFor(shop::SampleShop& shop);
// Only the runner's basics (PATH, HOME, LANG, the sanitizers' options, LP_NUM_THREADS) plus
// `extra`.
std::vector<std::string> basicEnvironment(const std::vector<std::string>& extra);

struct ProcessRun {
  int exitCode = -1;  // -1: killed at the deadline, or ended by a signal
  std::string out, err;
  bool exited() const { return exitCode >= 0; }
};

class AppProcess {
 public:
  using Clock = std::chrono::steady_clock;
  // Where standard error goes: a pipe of its own, the output's pipe, a pseudo-terminal, nowhere.
  enum class Errors { Apart, WithOutput, Terminal, Discarded };
  struct Launch {
    std::string program = appBinary();
    std::vector<std::string> args;  // after the program's name
    std::vector<std::string> env;   // the whole environment
    Errors errors = Errors::Apart;
  };
  // `drenlowe --data-dir DATA args...` against `shop`.
  static Launch withShop(shop::SampleShop& shop, const std::string& dataDir,
                         std::vector<std::string> args, Errors errors = Errors::Apart);
  // `drenlowe --headless --data-dir DATA --script FILE` against `shop`, the script written beside
  // the data directory; with `withErrors` standard error comes through the output's pipe.
  static Launch scripted(shop::SampleShop& shop, const std::string& dataDir,
                         const std::string& script, bool withErrors = false);

  explicit AppProcess(Launch launch);
  // Kills the process when it is still running.
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  bool running() const { return pid_ > 0; }
  Clock::time_point started() const { return started_; }

  // Reads the output until the `nth` line containing `text` counted over every call (true), the
  // output ends or the time runs out (false).
  bool waitForLine(const std::string& text, int nth = 1, int timeoutMs = 20000);
  // True once standard error holds `text`; false when it ends or the time runs out first.
  bool waitForError(const std::string& text, int timeoutMs = 20000);
  // Waits for the process to end by itself: its exit code (128 + the signal's number when a
  // signal ended it), or nothing when it did not end in time (it is killed then).
  std::optional<int> waitForExit(int timeoutMs = 20000);
  // Reads everything until the process ends, `stopWhen` holds (looked at every 50 ms) or the time
  // runs out, when it is killed; then what it wrote and how it ended.
  ProcessRun finish(int timeoutMs = 60000, const std::function<bool()>& stopWhen = {});

  const std::string& output() const { return run_.out; }
  const std::string& errors() const { return run_.err; }
  void kill();

 private:
  // False when nothing more can come before the deadline: both streams ended, or time is up.
  bool readSome(Clock::time_point deadline, int sliceMs = -1);
  // Collects the ended process (waiting for it when `wait`); false when it is still running.
  bool reap(bool wait, int& status);

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  ProcessRun run_;
  std::string unread_;  // output not yet looked at by waitForLine
  int seen_ = 0;
  Clock::time_point started_;
};

// Runs the process to its end (or the deadline).
inline ProcessRun runProcess(AppProcess::Launch launch, int timeoutMs = 60000) {
  return AppProcess(std::move(launch)).finish(timeoutMs);
}
// `drenlowe --data-dir DATA args...` against `shop`, to its end.
inline ProcessRun runApp(shop::SampleShop& shop, const std::string& dataDir,
                         const std::vector<std::string>& args) {
  return runProcess(AppProcess::withShop(shop, dataDir, args));
}

}  // namespace drn::test

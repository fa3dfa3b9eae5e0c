/*
 * Starts a program with its output streams redirected and gathers what it writes until it ends or
 * is killed. The constructor forks and keeps the reading ends; from then on readSome does all the
 * reading, and the wait methods and finish call it in a loop against one deadline. A descriptor of
 * -1 marks a stream that has ended or was never separate, and a pid_ of -1 a process that never
 * started or is already collected.
 */
#include "tests/support/app_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include "tools/sample-shop/sample_shop.h"

extern char** environ;

namespace drn::test {

std::string appBinary() {
  const char* fromCtest = std::getenv("DRN_APP_BINARY");
  return fromCtest ? fromCtest : DRN_BINARY_DIR "/drenlowe";
}

std::vector<std::string> environmentFor(shop::SampleShop& shop) {
  std::vector<std::string> env;
  // rfind at position 0 is a starts-with test, so a variable that only mentions the prefix in its
  // value is kept. Dropping the inherited settings first leaves those added below as the only
  // ones.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("DRENLOWE_", 0) != 0) env.emplace_back(*e);
  env.push_back("DRENLOWE_SHOP_ORIGIN=" + shop.origin());
  env.push_back("DRENLOWE_SHOP_TOKEN=" + shop.token());
  env.push_back("DRENLOWE_PRIVACY_URL=" + shop.origin() + "/p/politica-de-privacidad.html");
  env.push_back("DRENLOWE_FAN_POLICY_URL=" + shop.origin() + "/site/en-US/fan-art-policy");
  env.push_back("DRENLOWE_AD_KEY=" + std::string(48, 'a'));
  env.push_back("DRENLOWE_CA_FILE=" + shop.caFile());
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=dummy");
  return env;
}

std::vector<std::string> basicEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    for (std::string_view keep : {"PATH=", "HOME=", "LANG=", "ASAN_OPTIONS=", "LSAN_OPTIONS=",
                                  "UBSAN_OPTIONS=", "LP_NUM_THREADS="})
      if (std::string_view(*e).rfind(keep, 0) == 0) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

AppProcess::Launch AppProcess::withShop(shop::SampleShop& shop, const std::string& dataDir,
                                        std::vector<std::string> args, Errors errors) {
  Launch launch;
  launch.args = {"--data-dir", dataDir};
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  launch.env = environmentFor(shop);
  launch.errors = errors;
  return launch;
}

AppProcess::Launch AppProcess::scripted(shop::SampleShop& shop, const std::string& dataDir,
                                        const std::string& script, bool withErrors) {
  const std::string scriptFile = dataDir + "-script.txt";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the launch.
  std::ofstream(scriptFile, std::ios::binary) << script;
  return withShop(shop, dataDir, {"--headless", "--script", scriptFile},
                  withErrors ? Errors::WithOutput : Errors::Discarded);
}

AppProcess::AppProcess(Launch launch) {
  std::vector<std::string> args = {launch.program};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  // Made before the fork: the child only execs.
  std::vector<char*> argv, envp;
  // These pointers refer to the strings in args and launch.env, so neither vector may grow after
  // this point. execve needs both lists to end in null.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : launch.env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2] = {-1, -1};
  // Close-on-exec keeps the pipe's original descriptors out of the new program; the copies made by
  // dup2 do not inherit the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  switch (launch.errors) {
    case Errors::Apart:
      if (::pipe2(err, O_CLOEXEC) != 0) return;
      break;
    case Errors::Terminal:
      if (::openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0) return;
      break;
    case Errors::WithOutput:
      break;
    case Errors::Discarded:
      err[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      break;
  }
  pid_ = ::fork();
  // A failed execve ends the child with code 127 through _exit, which skips the exit handlers and
  // buffers copied from the test process.
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(launch.errors == Errors::WithOutput ? out[1] : err[1], STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent must hold no writing end: a pipe reports its end only when its last writer has
  // closed, so a copy left open here would keep readSome waiting after the process is gone.
  if (err[1] >= 0) ::close(err[1]);
  out_ = out[0];
  err_ = err[0];
  started_ = Clock::now();
}

AppProcess::~AppProcess() {
  kill();
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

bool AppProcess::readSome(Clock::time_point deadline, int sliceMs) {
  if (out_ < 0 && err_ < 0) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  const int wait = sliceMs >= 0 ? std::min<int>(sliceMs, static_cast<int>(left.count()))
                                : static_cast<int>(left.count());
  // poll skips negative descriptors, so an ended stream needs no special case.
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  const int ready = ::poll(fds, 2, wait);
  if (ready < 0) return false;
  // An expired slice is no failure: true sends the caller back to check its own condition. Without
  // a slice the wait covered all the time left, so the deadline has passed.
  if (ready == 0) return sliceMs >= 0;
  char chunk[65536];
  for (int k = 0; k < 2; ++k) {
    // A hang-up can arrive with bytes still buffered or with none, so it is read like data; the
    // stream is closed only when read returns nothing.
    if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = ::read(fds[k].fd, chunk, sizeof chunk);
    if (n > 0) {
      (k == 0 ? run_.out : run_.err).append(chunk, static_cast<size_t>(n));
      if (k == 0) unread_.append(chunk, static_cast<size_t>(n));
    } else {
      ::close(fds[k].fd);
      (k == 0 ? out_ : err_) = -1;
    }
  }
  return true;
}

// seen_ is never reset and is shared by all texts: after one match, a call with nth = 2 returns at
// the next match. Lines up to and including the returned one are consumed.
bool AppProcess::waitForLine(const std::string& text, int nth, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t start = 0;
    for (size_t end; (end = unread_.find('\n', start)) != std::string::npos; start = end + 1)
      if (unread_.substr(start, end - start).find(text) != std::string::npos && ++seen_ >= nth) {
        unread_.erase(0, end + 1);
        return true;
      }
    // Only whole lines are dropped. An unfinished last line stays, so one split over two reads is
    // still matched as a whole.
    unread_.erase(0, start);
    if (out_ < 0 || !readSome(deadline)) return false;
  }
}

bool AppProcess::waitForError(const std::string& text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The search covers everything gathered so far, so text that came before the call counts too,
  // and nothing is consumed.
  while (run_.err.find(text) == std::string::npos) {
    if (err_ < 0 || !readSome(deadline, 50)) return false;
  }
  return true;
}

bool AppProcess::reap(bool wait, int& status) {
  if (::waitpid(pid_, &status, wait ? 0 : WNOHANG) != pid_) return false;
  // Once collected, the pid may be given to another process, so kill must no longer see it.
  pid_ = -1;
  run_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

std::optional<int> AppProcess::waitForExit(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Reading goes on while waiting, because a process facing a full pipe would block and never
  // exit.
  while (readSome(deadline)) {
  }
  if (pid_ <= 0) return std::nullopt;
  while (Clock::now() < deadline) {
    int status = 0;
    // The streams can close shortly before the process can be collected, hence the polling. An end
    // by SIGKILL (9) returns 137 here, while run_.exitCode becomes -1.
    if (reap(false, status))
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill();
  return std::nullopt;
}

ProcessRun AppProcess::finish(int timeoutMs, const std::function<bool()>& stopWhen) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t before = run_.out.size() + run_.err.size();
    if (!readSome(deadline, 50)) break;
    // Looked at only once what has come is read, so nothing said before the stop is lost.
    const bool quiet = run_.out.size() + run_.err.size() == before;
    if (quiet && stopWhen && stopWhen()) break;
  }
  if (pid_ > 0) {
    int status = 0;
    // A stream still open means the loop was cut short, so the process is killed and its exit code
    // is -1. With both ended it is waited for, which keeps its real code.
    if (out_ >= 0 || err_ >= 0)
      kill();
    else
      reap(true, status);
  }
  return run_;
}

void AppProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Waiting after SIGKILL collects the process so that no zombie is left.
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  run_.exitCode = -1;
}

}  // namespace drn::test
